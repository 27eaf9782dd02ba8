#include "service/mqtt_broker.h"
#include "service/mqtt_outbox.h"
#include "service/mqtt_topics.h"

#include "site/base/exit_status.h"

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include <set>

namespace corvane::service {
namespace {

using testing::ElementsAre;

TEST(MqttBroker, IsWhatTheUrlSays) {
    const struct {
        const char* url;
        const char* told;
    } cases[] = {
        {"mqtt://broker.example", "nobody broker.example:1883"},
        {"mqtt://192.168.0.9:1884/", "nobody 192.168.0.9:1884"},
        {"mqtts://yard@broker.example", "yard broker.example:8883 tls"},
        {"mqtts://a%40b@broker:8884", "a@b broker:8884 tls"},
        {"mqtt://[::1]:1885", "nobody [::1]:1885"},
    };
    for (const auto& one : cases) {
        const SMqttBroker broker = ParseMqttUrl(one.url);
        EXPECT_EQ((broker.user.empty() ? "nobody" : broker.user) + " " + broker.text() +
                      (broker.isTls ? " tls" : ""),
                  one.told);
    }
    EXPECT_EQ(ParseMqttUrl("mqtt://[::1]").host, "::1");
    for (const char* wrong : {"", "broker", "broker:1883", "http://broker", "mqtt://", "mqtt://broker/topic",
                              "mqtt://broker?x=1", "mqtt://broker:0", "mqtt://broker:65536",
                              "mqtt://broker:x", "mqtt://user:password@broker", "mqtt://bro ker", "mqtt:///"})
        EXPECT_THROW((void)ParseMqttUrl(wrong), site::CFailure) << wrong;
}

TEST(MqttTopics, AreSafeWhateverTheServiceIsCalled) {
    EXPECT_EQ(CMqttTopics("vornhost", "yard").input("gate", 3), "vornhost/yard/gate/input/3");
    EXPECT_EQ(CMqttTopics("a/b", "the +yard#/1\n").availability("gate"),
              "a/b/the _yard__1\xEF\xBF\xBD/gate/availability");
    for (const char* prefix : {"", "$SYS", "a/", "/a", "a+", "#", "a\nb"})
        EXPECT_THROW(CMqttTopics(prefix, "yard"), site::CFailure) << prefix;
    EXPECT_THROW(CMqttTopics("vornhost", ""), site::CFailure);
}

TEST(MqttTopics, TellWhichCameraACallIsFor) {
    const CMqttTopics topics("vornhost", "yard");
    EXPECT_EQ(topics.cameraOfCall("vornhost/yard/gate.1/call"), "gate.1");
    for (const char* other : {"vornhost/yard/call", "vornhost/yard//call", "vornhost/yards/gate/call",
                              "vornhost/yard/gate/state", "call", ""})
        EXPECT_FALSE(topics.cameraOfCall(other)) << other;
}

TEST(MqttTopics, ACallIsAnsweredNowhereElseThanAtAClients) {
    const CMqttTopics topics("vornhost", "yard");
    EXPECT_TRUE(topics.isForAnswers("answers/panel"));
    EXPECT_TRUE(topics.isForAnswers("vornhost/yards/panel"));
    for (const char* other :
         {"", "$SYS/broker", "answers/+", "answers/#", "vornhost/yard/state", "vornhost/yard/gate/call"})
        EXPECT_FALSE(topics.isForAnswers(other)) << other;
}

// Home automation takes letters, digits, "_" and "-", and cameras may have a dot.
TEST(MqttTopics, DescribeEachSensorUnderANameOfItsOwn) {
    const CMqttTopics topics("vornhost", "the yard");
    std::set<std::string> names;
    for (const char* name : {"a.b", "a_b", "a-b", "a_2eb", "a"}) {
        SCameraStatus camera;
        camera.name = name;
        camera.inputs = {{0, {}, {}, 0}, {7, {}, {}, 0}};
        for (const auto& sensor : topics.discovery(camera, "9.8.7")) {
            EXPECT_THAT(
                sensor.topic,
                testing::MatchesRegex("homeassistant/binary_sensor/[A-Za-z0-9_-]+/[A-Za-z0-9_-]+/config"));
            names.insert(sensor.topic);
            names.insert(nlohmann::json::parse(sensor.payload).at("unique_id"));
        }
    }
    EXPECT_EQ(names.size(), 5U * 3 * 2);
}

std::vector<std::string> AllOf(CMqttOutbox& outbox) {
    std::vector<std::string> all;
    for (int number = 1; const auto message = outbox.next(); ++number) {
        all.push_back(message->topic + "=" + message->payload);
        outbox.sent(number, *message);
    }
    return all;
}

TEST(MqttOutbox, KeepsTheLastValueOfATopicAndTheLatestOfTheRest) {
    CMqttOutbox outbox(2);
    for (const char* value : {"1", "2", "3"}) {
        outbox.retain("a", value);
        outbox.add({"event", value});
    }
    outbox.retain("b", "x");
    outbox.retainFirst("c", "first");
    outbox.retain("d", "y");
    outbox.retainFirst("d", "z");
    EXPECT_EQ(outbox.waiting(), 6U);
    EXPECT_EQ(outbox.dropped(), 1U);
    EXPECT_THAT(AllOf(outbox), ElementsAre("d=z", "c=first", "a=3", "b=x", "event=2", "event=3"));
    outbox.retain("a", "3"); // as it is already
    EXPECT_THAT(AllOf(outbox), ElementsAre());
    EXPECT_EQ(outbox.waiting(), 6U);
    EXPECT_TRUE(outbox.isWaiting("a"));
    for (int number = 1; number <= 6; ++number)
        outbox.acknowledged(number);
    EXPECT_EQ(outbox.waiting(), 0U);
    EXPECT_FALSE(outbox.isWaiting("a"));
}

TEST(MqttOutbox, ANewConnectionGetsAllThatIsRetainedAndWhatMayBeLost) {
    CMqttOutbox outbox(2);
    outbox.retain("a", "1");
    outbox.retain("gone", "1");
    outbox.add({"event", "1"});
    outbox.add({"event", "2"});
    (void)AllOf(outbox);
    outbox.acknowledged(1);
    outbox.acknowledged(3); // the first event
    outbox.add({"event", "3"});
    outbox.retain("gone", "");
    outbox.beginAnew();
    EXPECT_THAT(AllOf(outbox), ElementsAre("a=1", "gone=", "event=2", "event=3"));
    outbox.acknowledged(2);
    outbox.beginAnew();
    EXPECT_THAT(AllOf(outbox), ElementsAre("a=1", "event=2", "event=3")); // "gone" is gone
}

// Its emptying is told again until the broker has said that it knows.
TEST(MqttOutbox, ATopicIsRememberedUntilItIsEmpty) {
    CMqttOutbox outbox(2);
    outbox.retain("a", "1");
    auto value = outbox.next();
    outbox.sent(1, *value);
    outbox.retain("a", "");
    value = outbox.next();
    outbox.sent(2, *value);
    outbox.acknowledged(1);
    outbox.beginAnew();
    EXPECT_THAT(AllOf(outbox), ElementsAre("a="));
}

} // namespace
} // namespace corvane::service
