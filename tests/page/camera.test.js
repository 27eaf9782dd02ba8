// A camera's parts: settings, the wish, inputs, plots, exchanges, calls and the doctor's lines.

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {test} from 'node:test';

import {controlOf, findOperations, kindOf, namedValues} from '../../service/page/call-form.js';
import {curlText, maskBody, maskSecrets} from '../../service/page/curl.js';
import {settingRequest, wishRequest} from '../../service/page/drift.js';
import {ExchangeList} from '../../service/page/exchange-list.js';
import {LineReader} from '../../service/page/ndjson.js';
import {boundedTop, dotPath, gapsOf, linePath, nearestPoint, niceScale, plotOf, timeTicks} from '../../service/page/plot-geometry.js';
import {texts} from '../../service/page/texts.js';
import {barsOf, changesSince, spansOf} from '../../service/page/timeline.js';
import {changesOf, rangeText, rowsOfAdjustments, rowsOfStream, undoOf} from '../../service/page/values.js';

test('ranges in words', () => {
  assert.equal(rangeText({from: 0, to: 100, step: 1}), '0 to 100');
  assert.equal(rangeText({from: 10, to: 90, step: 20}), '10 to 90 in steps of 20');
  assert.equal(rangeText(['off', 'on']), 'off, on');
  assert.equal(rangeText({fixedBy: 'the image mode'}), 'fixed: the image mode');
  assert.equal(rangeText(undefined), '');
});

test('only what is new is sent, as text, and undo goes back to what was', () => {
  const rows = [
    ...rowsOfAdjustments([
      {adjustment: 'brightness', current: 50, default: 45, range: {from: 0, to: 100, step: 1}, wish: '60'},
      {adjustment: 'focus', code: 3, origin: 1, text: 'Property not found'},
    ]),
    ...rowsOfStream({record: {frameRate: '15'}, ranges: {resolution: ['640x360']}, wish: {frameRate: '30'}})
  ];
  assert.deepEqual(rows.map(({field}) => field), ['brightness', 'focus', 'frameRate', 'resolution']);
  assert.deepEqual([rows[0].default, rows[0].wish, rows[1].unreadable, rows[2].wish],
    [45, '60', 'Property not found', '30']);
  assert.deepEqual(changesOf(rows, new Map([['brightness', '50'], ['frameRate', '25'], ['resolution', '']])),
    {frameRate: '25'});
  assert.deepEqual(
    undoOf(
      [{field: 'a', was: '1', is: '2'}, {field: 'b', was: null, is: '3'}, {field: 'c', was: '4', is: '4'}]),
    {a: '1'});
  assert.equal(texts.settings.undone('50', '50'), 'back to 50');
  assert.equal(texts.settings.undone('50', '49'), 'back to 49, not to 50');
});

test('a difference is set at the camera, or becomes the wish, where it stands', () => {
  const ofStream = {of: 'stream 0,h264,1', field: 'frameRate', wanted: 15, camera: '30'};
  const ofPicture = {of: 'adjustments', field: 'brightness', wanted: '60', camera: '50'};
  assert.deepEqual(
    settingRequest('a b', ofStream), {path: '/cameras/a%20b/streams/0,h264,1', body: {frameRate: '15'}});
  assert.deepEqual(
    settingRequest('gate', ofPicture), {path: '/cameras/gate/adjustments', body: {brightness: '60'}});
  assert.deepEqual(wishRequest('gate', ofStream),
    {path: '/cameras/gate/wish', body: {streams: [{stream: '0,h264,1', record: {frameRate: '30'}}]}});
  assert.deepEqual(
    wishRequest('gate', ofPicture), {path: '/cameras/gate/wish', body: {adjustments: {brightness: '50'}}});
});

const minute = 60000;
const now = Date.parse('2026-11-26T07:00:00.000Z');
const ago = minutes => new Date(now - minutes * minute).toISOString();

test('an input\'s hour: before its first change it stood the other way', () => {
  const spans =
    spansOf([{time: ago(20), state: 'active'}, {time: ago(10), state: 'inactive'}], now, 'inactive');
  assert.deepEqual(spans.map(({from, to, state}) => [(now - from) / minute, (now - to) / minute, state]),
    [[60, 20, 'inactive'], [20, 10, 'active'], [10, 0, 'inactive']]);
  assert.deepEqual(spansOf([], now, 'active').map(({state}) => state), ['active']);
  const once = spansOf([{time: ago(20), state: 'active'}], now, 'active');
  assert.deepEqual(once.map(({state}) => state), ['inactive', 'active']);
  const older = spansOf([{time: ago(90), state: 'active'}], now, 'active');
  assert.deepEqual(older.map(({from, state}) => [(now - from) / minute, state]), [[60, 'active']]);
});

test('while an input is not heard, nothing is said of it', () => {
  const changes = [
    [50, 'unknown'], [49, 'active'], [40, 'unknown'], [39, 'active'], [30, 'inactive'], [20, 'unknown'],
    [10, 'active']
  ].map(([minutes, state]) => ({time: ago(minutes), state}));
  const spans = spansOf(changes, now, 'active');
  assert.equal(spans[0].state, 'unknown');
  assert.deepEqual(
    barsOf(spans, now, 60, 'unknown').map(({x, width}) => [x, width]), [[0, 11], [20, 1.5], [40, 10]]);
  assert.equal(changesSince(changes, now - 60 * minute), 2);
  assert.equal(changesSince(changes, now - 20 * minute), 1);
  assert.equal(changesSince([{time: ago(5), state: 'active'}], now - 60 * minute), 1);
});

test('a short pulse can be seen, at the very end too', () => {
  const spans = [
    {from: now - 500, to: now, state: 'active'},
    {from: now - 30 * minute, to: now - 15 * minute, state: 'active'}
  ];
  assert.deepEqual(barsOf(spans, now, 600), [{x: 598.5, width: 1.5}, {x: 300, width: 150}]);
});

test('scales are round, and hold the highest value', () => {
  assert.deepEqual(niceScale(30), {top: 30, ticks: [0, 10, 20, 30]});
  assert.deepEqual(niceScale(0.9).ticks, [0, 0.25, 0.5, 0.75, 1]);
  assert.deepEqual(niceScale(4100).ticks, [0, 2000, 4000, 6000]);
  assert.deepEqual(niceScale(0), {top: 1, ticks: [0, 1]});
  assert.equal(boundedTop([2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 4000]), 24);
  assert.equal(boundedTop([null, NaN, 5, 6]), 6);
  assert.equal(boundedTop([null]), 0);
});

test('a plot\'s line has a gap where nothing was measured', () => {
  const point = (minutes, value) => ({time: now - minutes * minute, value});
  const points = plotOf({
    points: [point(70, 1), point(60, 0), point(59, 10), point(58, null), point(57, 40), point(30, 10)],
    from: now - 60 * minute,
    to: now,
    top: 20,
    width: 600,
    height: 100,
  });
  assert.deepEqual(points.map(({x, y}) => [x, y]), [[0, 100], [10, 50], [20, null], [30, 0], [300, 50]]);
  assert.equal(linePath(points, 2 * minute), 'M0 100L10 50M30 0M300 50');
  assert.equal(dotPath(points, 2 * minute), 'M30 0h0M300 50h0');
  assert.equal(nearestPoint(points, 26).x, 30);
  assert.equal(nearestPoint([], 26), null);
  assert.equal(timeTicks(now - 40 * minute, now).length, 3);
});

test('where nothing was measured is told, at both ends too; a minute that is missing is not', () => {
  const gaps = minutes => gapsOf(minutes.map(one => now - one * minute), now - 60 * minute, now,
    1.5 * minute).map(({from, to}) => [(now - from) / minute, (now - to) / minute]);
  assert.deepEqual(gaps([50, 49, 47, 30, 1]), [[60, 50], [46, 30], [29, 1]]);
  assert.deepEqual(gaps([65, 3]), [[60, 3], [2, 0]]);
  assert.deepEqual(gaps([59, 58, 57, 20]), [[56, 20], [19, 0]]);
});

const exchange = (time, more = {}) => ({
  time: `2026-11-26T07:00:${time}.000Z`,
  method: 'GET',
  path: '/cgi-bin/a',
  body: '',
  status: 200,
  ms: 1,
  ...more
});

test('exchanges: each once, filtered, and kept back while paused', () => {
  const list = new ExchangeList(3);
  const times = () => list.select('', false).map(({time}) => time.slice(17, 19));
  list.add([exchange('03')]);
  list.takeAll([exchange('01'), exchange('03')]);
  assert.deepEqual(times(), ['03', '01']);
  list.pause(true);
  list.add([exchange('04', {status: 401, reply: 'Who are you?'})]);
  assert.deepEqual([times(), list.waiting.length], [['03', '01'], 1]);
  list.pause(false);
  list.add([exchange('05', {status: 0, failure: 'nothing within 4 s'})]);
  assert.deepEqual(times(), ['05', '04', '03']);
  assert.deepEqual(list.select('who ARE', false).map(({status}) => status), [401]);
  assert.deepEqual(list.select('', true).map(({status}) => status), [0, 401]);
  list.clear();
  list.takeAll([exchange('05', {status: 0}), exchange('06')]);
  assert.deepEqual(times(), ['06']);
});

test('as curl: what a shell makes of it is what was asked, without a secret', () => {
  const asked = {
    method: 'POST',
    path: '/cgi-bin/set?title=it\'s $HOME&password=hunter2',
    body: 'user=admin&pass=hunter2&text=a `b`'
  };
  const text = curlText(asked, '10.0.0.7:8080');
  assert.ok(!text.includes('hunter2'));
  const words = execFileSync('sh', ['-c', `printf '%s\\n' ${text}`], {
    env: {CAMERA_USER: 'u', CAMERA_PASSWORD: 'p'}
  }).toString().split('\n');
  assert.deepEqual(words.slice(0, -1), [
    'curl', '--anyauth', '--user', 'u:p', '--data', 'user=admin&pass=***&text=a `b`',
    'http://10.0.0.7:8080/cgi-bin/set?title=it\'s $HOME&password=***'
  ]);
  assert.match(curlText({method: 'DELETE', path: '/x', body: ''}, 'a'), /--request 'DELETE'/);
  assert.equal(
    maskSecrets('rtsp://admin:12345@10.0.0.7/h264?token=9&x=1'), 'rtsp://***@10.0.0.7/h264?token=***&x=1');
  assert.equal(maskBody('brightness=5'), 'brightness=5');
});

test('operations: found by every word, those of one name told apart, writes only for who may', () => {
  const operations = [
    {operation: 'controller.moveAt', does: 'Moves.', writes: true},
    {operation: 'getPtzPosition', does: 'Tells the position.', writes: false},
    {operation: 'controller.moveAt', does: 'Moves, with focus.', writes: true},
  ];
  assert.deepEqual(findOperations(operations, 'MOVE', true).map(({index}) => index), [0, 2]);
  assert.deepEqual(findOperations(operations, 'position tells', true).map(({index}) => index), [1]);
  assert.deepEqual(findOperations(operations, '', false).map(({index}) => index), [1]);
  assert.deepEqual(['rebootDevice', 'resetToFactoryDefaults', 'setCameraName', 'getCameraName'].map(
                     operation => kindOf({operation, writes: !operation.startsWith('get')})),
    ['interrupts', 'interrupts', 'writes', 'reads']);
  assert.deepEqual(controlOf({form: 'codec'}).choices, ['h264', 'mpeg4', 'mjpeg']);
  assert.equal(controlOf({form: 'bitRate=value'}).placeholder, 'bitRate=value');
  assert.match('0,h264,1', new RegExp(`^(?:${controlOf({form: 'channel,codec,stream'}).pattern})$`));
  assert.deepEqual(namedValues(['count'], ['4'], String), [{name: 'count', value: '4'}]);
  assert.deepEqual(
    namedValues(['name'], ['a', 'b'], String), [{name: 'name', value: 'a'}, {name: 'name 2', value: 'b'}]);
  assert.deepEqual(namedValues([], ['a'], index => `value ${index + 1}`), [{name: 'value 1', value: 'a'}]);
});

test('the doctor\'s lines are read however the network cuts them', () => {
  const text = '{"check":"address","result":"ok"}\n\n{"check":"stream:0,h264,0"}\n{"verdict":"ok"}';
  for (let size = 1; size < 40; size += 1) {
    const reader = new LineReader();
    const heard = [];
    for (let place = 0; place < text.length; place += size)
      heard.push(...reader.take(text.slice(place, place + size)));
    heard.push(...reader.end());
    assert.deepEqual(heard.map(line => line.check ?? line.verdict), ['address', 'stream:0,h264,0', 'ok'],
      `cut each ${size}`);
  }
});
