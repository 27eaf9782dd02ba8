#include "options.h"

#include "model/camera_data.h"
#include "model/fault_names.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace camsim {
namespace {

constexpr int UsageError = 2;

const char* const Description = R"(camsim simulates Panasonic network cameras: HTTP and RTSP.

When it serves, it writes one line to standard output:
  {"cameras":["127.0.0.1:40001"],"control":"127.0.0.1:40000","rtsp":["127.0.0.1:554"]}
and goes on until SIGINT or SIGTERM. Every address is on the loopback interface unless --listen says otherwise.)";

const char* const Footer =
    R"(Files in --camera-dir: setdata.txt, capability.txt, info.txt and, if the camera has a head, axes.txt, lines of
NAME=minimum,maximum,home[,speed[,acceleration[,speed steps]]] in units and seconds; the speed is the highest, and speed
steps is what directctrl calls it. They are a real camera's replies as they came, or layers: "!include FILE" (of DIR, or
of the program's own, such as F320/setdata.txt), "!remove PATTERN", then lines that replace or add.

Faults: "camsim faults" lists those that have a name (--json: a line of JSON each); --fault NAME sets one. Others are
put together: PATTERN is a shell pattern for the path, with or without its query; a value with white space in it
stands as a JSON text in double quotes; KIND and its keys are
  delay ms=N              the answer waits; every matching delay adds up, and another fault may follow it
  clock seconds=N | body=T
                          the camera's clock, as the answer's date tells it, is ahead, or tells T; another may follow it
  status status=N [body=T] [location=T] [challenge=T]
                          this HTTP status; in the location {host} and {target} stand for what was asked; the challenge
                          is what a 401 wants
  drop                    the connection is closed without an answer
  reset                   the connection is reset
  cut [bytes=N]           the connection is closed after N bytes of the body
  stall [bytes=N] [ms=N]  nothing comes after N bytes of the body, for a time or for ever
  trickle bytes=N ms=N    the body comes some bytes at a time
  garbage [size=N | body=T] [ms=N]
                          arbitrary bytes, or these, instead of an answer; the connection is closed, after so long
  header size=N           a header of so many bytes, a mebibyte at most
  body body=T | size=N    200 with this body, or one of N arbitrary bytes
  truncate bytes=N        the first N bytes of the body, as if they were all
  damage                  arbitrary bytes in the midst of the body
  wrongcase               capitals and small letters of the body are exchanged
  empty                   200 without a body
  stale                   the digest nonce has had its time: 401 with stale=true (once, unless count says more)
  deny                    the credentials count as wrong: 401 with a challenge
  basic                   the camera asks for Basic credentials and takes no others
  restart [ms=N]          the connection is closed, and the camera away for so long (or --reboot-seconds)
  revert [ms=N]           a write is answered, and the settings are what they were, at once or after so long
  alter                   a write is answered, and the settings become others than were written
  swap model=NUMBER       another camera answers, as if it had the same address
  Every kind takes camera=N, method=GET|POST, count=N (how many requests it hits), skip=N (how many it lets pass
  first), every=N (it hits only each N-th of them), written=true (it waits for a write to the camera) and
  unauthorized=true (it also hits requests that would be answered 401; by default it does not).
  Only delay, clock, cut, stall, trickle, truncate, damage, wrongcase, basic, revert and alter let the camera do what it
  was asked.
  These hit the replies that stay open, get_io?mode=monitor:
  silence [ms=N]          after so long (at once if none is given) nothing more comes
  close [ms=N]            after so long the reply ends, as it should
  cut ms=N, reset ms=N    after so long the connection is closed, or reset
  split [ms=N]            each change comes in two pieces, so long (100 if none is given) apart
  wrongcase               the levels are in small letters
  chatter body=T [ms=N]   this text, again and again, and no levels
  alternate [ms=N]        all levels, and the opposite of them in turn, every so long (100 if none is given)
  flood                   the levels without a pause
  Where web-port or rtsp-port stands for PATTERN, the connections to it are hit as soon as they are made:
  refuse                  nobody listens there
  drop, reset             they are closed, or reset
  stall [ms=N]            nothing is said, for a time or for ever
  garbage [size=N | body=T] [ms=N]
                          the camera speaks first, as another protocol's server does
  tls                     the port speaks TLS alone: others get an alert
  PATTERN may also stand for the path of a stream, such as '/MediaInput/h264*'; these kinds hit RTSP, once for each
  DESCRIBE (or SETUP without one):
  refuse [status=N] [location=T] [challenge=T] [method=OPTIONS|DESCRIBE|SETUP|PLAY]
                          this RTSP status, 503 if none is given; to that request where a method is given, of which
                          SETUP's path ends in /stream=0, or in /stream=1 where it is for the sound of a picture
  silence [ms=N] [media=audio]
                          the stream is set up and plays, and no data comes, or none after so long; or no sound alone
  cut [ms=N]              the connection is closed after so long of playing
  encode [codec=h264|mpeg4|jpeg] [width=N] [height=N] [rate=N]
                          the stream is encoded otherwise than the settings say

Streams: rtsp://USER:PASSWORD@HOST:PORT/MediaInput/CODEC, CODEC one of h264, mpeg4 and jpeg; the second stream is
/MediaInput/CODEC/stream_2, the further inputs of an encoder /MediaInput/ch_1/CODEC and so on. Each is encoded as the
camera's settings say; when they change so that it would be another, those who watch it are disconnected, as by a
camera that restarts its encoder. While the setting AUDIO takes sound ("in", "inter_half", "inter_full"), H.264 and
MPEG-4 bring G.726 sound, a beep of 1760 Hz each second, which is alone at /MediaInput/audio as long as one of them is
delivered. Its encoding is G726-32 or G726-16 of RFC 3551, not their AAL2 packing. The picture follows the settings for
brightness, chroma, sharpness and white balance. A stream whose transmission or RTSP delivery is off, or whose codec
family does not run, is answered 503, one that the model does not have 404. A camera makes four streams at a time; more
are answered 503.

Head (models with axes): absctrl drives to a place, directctrl moves at a speed, camctrl steps, calls a preset
(preset=N) or focuses (af=on), camposiset keeps (presetset=N) and forgets (presetdel=N) presets 1 to 256, set_patrol
records (recstart=N), plays (play=N) and ends (stop=N) patrols 1 to 4. Moves take their time; absget tells the place at
that moment. A head with fine speeds (D870) is told rpan, rtilt and rzoom and moves on until it is stopped; others stop
when they are not told again for 3 seconds. What asks only for axes that the camera does not have is answered 404; a
camera that does not turn (F320) has neither presets nor patrols. The picture follows pan, tilt, zoom and focus.

Alarm inputs: get_io?command=all tells each terminal's level, get_io?mode=monitor each change as it happens. Levels
begin High. They change by the control interface, by the keys 1, 2, 3... (camera 0, where standard input is a terminal)
and by --scenario FILE, lines of SECONDS CAMERA INPUT High|Low; "#" begins a comment.

Control interface (JSON, no credentials; cameras are counted from 0). It answers this machine alone and no web page of
others: Host must be localhost or a loopback address, and POST and PATCH need "Content-Type: application/json", such as
curl --json '{"1": "Low"}' -X PATCH http://CONTROL/cameras/0/inputs
  GET  /cameras, /cameras/N             model, addresses, serial, mac, away, position, inputs and counters
  GET  /cameras/N/settings              every setting; PATCH {"KEY": "value" or null} changes them
  GET  /cameras/N/inputs                alarm inputs; PATCH {"1": "Low"} sets their levels
  POST /cameras/N/reboot                the camera restarts
  PATCH /authentication {"scheme": "basic", "password": "..."}  how clients prove who they are from now on, over HTTP
                                        (see --auth), and with which password; either or both
  GET  /requests[?camera=N][&after=ID]  requests in order, the last that 64 MiB hold; "more" says that there are others
                                        after those of one reply; DELETE forgets them
  GET  /faults; POST /faults {"path": PATTERN, "kind": KIND, ...}; DELETE /faults, /faults/ID
  POST /faults {"name": NAME[, "camera": N]}; DELETE /faults?name=NAME  one with a name, which also goes as a whole
                                        with any of its parts

Examples:
  camsim --model F320 --listen 127.0.0.1:8080
  camsim --model F320 --model D850 --count 100 --listen 127.0.1.1:8080 --addresses consecutive-hosts
  camsim --fault settings-html --fault monitor-silent
  camsim --fault '/cgi-bin/setdata* delay ms=800 count=2' --fault '/MediaInput/h264* cut ms=5000'

Exit status: 0 after SIGINT or SIGTERM, 1 when it cannot serve or save, 2 for a wrong command line.)";

template <typename Value>
using Choices = std::vector<std::pair<std::string, Value>>;

const Choices<AddressPlan> AddressPlans{{"consecutive-ports", AddressPlan::ConsecutivePorts},
                                        {"consecutive-hosts", AddressPlan::ConsecutiveHosts}};
const Choices<AuthScheme> AuthSchemeChoices(std::begin(AuthSchemes), std::end(AuthSchemes));

// An option that takes one of the choices' names and writes what it stands for into `value`.
template <typename Value>
void AddChoice(CLI::App& app, const std::string& name, Value& value, const Choices<Value>& choices,
               const std::string& text) {
    std::vector<std::string> names;
    std::string preset;
    for (const auto& [choice, meaning] : choices) {
        names.push_back(choice);
        if (meaning == value)
            preset = choice;
    }
    const auto choose = [&value, &choices](const std::string& given) {
        for (const auto& [choice, meaning] : choices)
            if (choice == given)
                value = meaning;
    };
    app.add_option_function<std::string>(name, choose, text)
        ->check(CLI::IsMember(names))
        ->type_name("NAME")
        ->default_str(preset);
}

// A range that help does not spell out; an error does. CLI::Range takes "nan" for a number between any two.
template <typename Number>
CLI::Validator Between(Number lowest, Number highest) {
    return {[=](const std::string& text) {
                Number number{};
                const bool isWithin =
                    CLI::detail::lexical_cast(text, number) && lowest <= number && number <= highest;
                return isWithin ? ""
                                : "Value " + text + " not in range " + CLI::detail::to_string(lowest) +
                                      " to " + CLI::detail::to_string(highest);
            },
            ""};
}

// Each time the option is given adds one entry.
void AddList(CLI::App& app, const std::string& name, std::vector<std::string>& list, const std::string& text,
             const std::string& type, const CLI::Validator& validator = CLI::Validator("")) {
    app.add_option(name, list, text)
        ->check(validator)
        ->type_name(type)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void AddCameraOptions(CLI::App& app, SOptions& options) {
    app.add_option("--count", options.count, "How many cameras")
        ->check(Between(size_t{1}, size_t{100'000}))
        ->type_name("N")
        ->capture_default_str();
    AddList(app, "--model", options.models,
            "Their model, F320 if none is given; several times: the models are dealt in turn", "NUMBER",
            CLI::IsMember(EmbeddedModelNumbers()));
    AddList(app, "--camera-dir", options.cameraDirectories,
            "A model from files of your own; DIR's name is its number (see below)", "DIR");
    app.add_option("--state", options.stateFile,
                   "Begin with the settings, places, presets and patrols kept in FILE, and keep every change "
                   "there")
        ->type_name("FILE");
    app.add_option("--scenario", options.scenarioFile, "Levels that alarm inputs take (see below)")
        ->type_name("FILE");
    app.add_option("--monitor-period", options.monitorPeriodSeconds,
                   "How often get_io?mode=monitor tells the levels when none has changed")
        ->check(Between(0.01, 86'400.0))
        ->type_name("S")
        ->capture_default_str();
    app.add_option("--reboot-seconds", options.rebootSeconds, "How long a camera that restarts is away")
        ->check(Between(0.0, 86'400.0))
        ->type_name("S")
        ->capture_default_str();
}

void AddNetworkOptions(CLI::App& app, SOptions& options) {
    app.add_option("--listen", options.listen, "Where the first camera listens; port 0: the system chooses")
        ->type_name("ADDRESS:PORT")
        ->capture_default_str();
    AddChoice(app, "--addresses", options.addresses, AddressPlans, "How the next cameras' addresses follow");
    CLI::Option* port = app.add_option(
        "--rtsp-port", options.rtspPort,
        "Port of the first camera's RTSP, the next ones following as --addresses says; 0: the system "
        "chooses. "
        "Without it each camera's setting RTSPPORT decides, and the system where that port cannot be had");
    port->type_name("PORT");
    app.add_flag("--no-rtsp", options.withoutRtsp, "The cameras serve no streams")->excludes(port);
    app.add_option("--control-port", options.controlPort,
                   "Port of the control interface; 0: the system chooses")
        ->type_name("PORT")
        ->capture_default_str();
}

void AddCredentialOptions(CLI::App& app, SOptions& options) {
    AddChoice(app, "--auth", options.authScheme, AuthSchemeChoices, "How clients prove who they are");
    app.add_option("--user", options.user, "User name")->type_name("NAME")->capture_default_str();
    app.add_option("--password-file", options.passwordFile,
                   "File whose first line is the password; without it the password is 12345")
        ->type_name("FILE");
    app.add_option("--nonce-lifetime", options.nonceLifetimeSeconds,
                   "How many seconds a digest nonce is good")
        ->check(Between(int64_t{0}, int64_t{10} * 365 * 24 * 60 * 60))
        ->type_name("S")
        ->capture_default_str();
}

void AddTestOptions(CLI::App& app, SOptions& options) {
    AddList(app, "--fault", options.faults, "A fault that is set from the start (see below)",
            "NAME|'PATTERN KIND [KEY=VALUE...]'");
    app.add_option("--log-size", options.logSize, "How many requests are remembered")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--descriptors", options.descriptors)->group("");
    const auto take = [&options](const std::vector<int64_t>& given) {
        const auto times = [&](size_t i) { return std::chrono::milliseconds(given[i]); };
        options.connectionTimes = {times(0), times(1), times(2), times(3)};
    };
    app.add_option_function<std::vector<int64_t>>("--connection-times", take)
        ->check(Between(int64_t{1}, int64_t{86'400'000}))
        ->expected(4)
        ->group("");
}

CLI::App* AddFaultsCommand(CLI::App& app, bool& asJson) {
    CLI::App* command = app.add_subcommand("faults", "List the faults that have a name, and exit");
    command->add_flag("--json", asJson, "A line of JSON for each");
    return command;
}

} // namespace

CCommandLine::CCommandLine() : app_(std::make_unique<CLI::App>(Description, "camsim")) {
    app_->footer(Footer);
    app_->get_formatter()->column_width(36);
    app_->set_version_flag("--version", "camsim " CAMSIM_VERSION, "The program's version");
    AddCameraOptions(*app_, options_);
    AddNetworkOptions(*app_, options_);
    AddCredentialOptions(*app_, options_);
    AddTestOptions(*app_, options_);
    listsFaults_ = AddFaultsCommand(*app_, asJson_);
}

CCommandLine::~CCommandLine() = default;

std::variant<SOptions, int> CCommandLine::parse(int argc, char** argv) {
    CLI::App& app = *app_;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)
            return app.exit(error);
        std::cerr << "camsim: " << error.what() << "\nRun with --help for more information.\n";
        return UsageError;
    }
    if (listsFaults_->parsed()) {
        std::cout << (asJson_ ? FaultLines() : FaultTable());
        return 0;
    }
    if (options_.models.empty() && options_.cameraDirectories.empty())
        options_.models.emplace_back("F320");
    return options_;
}

} // namespace camsim
