#include "service/mqtt_publisher.h"

#include "site/base/exit_status.h"
#include "tests/service/broker.h"
#include "tests/support/loopback.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace corvane::service {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;
using test_support::WaitUntil;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::Pair;
using testing::UnorderedElementsAre;

int FreePort() {
    int port = 0;
    ::close(test_support::ListenOnLoopback(port, 1));
    return port;
}

SCameraStatus Camera(const std::string& name, Health health, const std::vector<int>& inputs = {}) {
    SCameraStatus camera;
    camera.name = name;
    camera.health = health;
    for (const int input : inputs) {
        SInputLevel level;
        level.input = input;
        camera.inputs.push_back(level);
    }
    return camera;
}

SInputLevel Level(int input, bool isActive) {
    SInputLevel level;
    level.input = input;
    level.isActive = isActive;
    return level;
}

// A publisher, and what it has told.
class CPublished {
public:
    explicit CPublished(int port, const std::function<void(SMqttOptions&)>& change = nullptr,
                        SMqttCallbacks callbacks = {}) {
        SMqttOptions options;
        options.broker.host = "127.0.0.1";
        options.broker.port = static_cast<std::uint16_t>(port);
        options.service = "yard";
        options.version = "9.8.7";
        options.times.firstRetry = 10ms;
        options.times.longestRetry = 40ms;
        if (change)
            change(options);
        callbacks.tell = [this](const std::string& text) {
            const std::lock_guard<std::mutex> lock(mutex_);
            told_.push_back(text);
        };
        publisher = std::make_unique<CMqttPublisher>(options, callbacks);
    }

    CMqttPublisher* operator->() const { return publisher.get(); }
    std::vector<std::string> told() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return told_;
    }
    bool waitUntilSent() const {
        return WaitUntil([&] { return publisher->state().isConnected && publisher->state().waiting == 0; });
    }
    bool waitUntilConnected(bool isConnected) const {
        return WaitUntil([&] { return publisher->state().isConnected == isConnected; });
    }

    std::unique_ptr<CMqttPublisher> publisher;

private:
    mutable std::mutex mutex_; // guards what follows
    std::vector<std::string> told_;
};

class MqttPublisher : public testing::Test {
public:
    // What is retained, but for the cameras' `state`, which tells times.
    std::map<std::string, std::string> retained() const {
        std::map<std::string, std::string> values = broker.retained();
        for (auto one = values.begin(); one != values.end();)
            one = one->first != "vornhost/yard/state" && one->first.find("/state") != std::string::npos
                      ? values.erase(one)
                      : std::next(one);
        return values;
    }
    bool waitForRetained(const std::map<std::string, std::string>& expected) const {
        return WaitUntil([&] { return retained() == expected; });
    }

    CBroker broker{FreePort()};
};

TEST_F(MqttPublisher, TellsWhatTheSiteKnowsAndEachChange) {
    broker.start();
    const CMqttClient client(broker.port());
    CPublished published(broker.port());
    SCameraStatus gate = Camera("gate", Health::Down, {0, 3});
    gate.since = std::chrono::system_clock::time_point(1'500ms);
    gate.problem = site::SDiagnosis();
    gate.problem->cause = "refused";
    gate.problem->request = "GET http://admin:secret@gate/";
    published->cameraChanged(gate, nullptr);
    published->cameraChanged(Camera("hall", Health::Unknown), nullptr);
    published->cameraChanged(Camera("tower", Health::Degraded), nullptr);
    published->start();
    ASSERT_TRUE(published.waitUntilSent());
    published->inputChanged(gate, Level(3, true), {{"name", "gate"}, {"state", 0}, {"input", 3}});
    published->inputChanged(gate, Level(0, false), {{"name", "gate"}, {"state", 1}, {"input", 0}});
    published->cameraChanged(Camera("gate", Health::Up, {0, 3}), {{"event", "camera"}, {"state", "up"}});
    ASSERT_TRUE(client.waitFor("vornhost/yard/gate/event", R"({"event":"camera","state":"up"})"));

    EXPECT_THAT(client.of("vornhost/yard/state"), ElementsAre("online"));
    EXPECT_THAT(client.of("vornhost/yard/gate/availability"), ElementsAre("offline", "online"));
    EXPECT_THAT(client.of("vornhost/yard/gate/event"),
                ElementsAre(R"({"name":"gate","state":0,"input":3})",
                            R"({"name":"gate","state":1,"input":0})", R"({"event":"camera","state":"up"})"));
    const json state = json::parse(client.of("vornhost/yard/gate/state").at(0));
    EXPECT_EQ(state.at("state"), "down");
    EXPECT_EQ(state.at("since"), "1970-01-01T00:00:01.500Z");
    EXPECT_EQ(state.at("problem").at("cause"), "refused");
    EXPECT_THAT(state.dump(), Not(HasSubstr("secret")));
    EXPECT_EQ(json::parse(client.of("vornhost/yard/hall/state").at(0)).at("state"), "unknown");
    EXPECT_THAT(retained(), UnorderedElementsAre(Pair("vornhost/yard/state", "online"),
                                                 Pair("vornhost/yard/gate/availability", "online"),
                                                 Pair("vornhost/yard/tower/availability", "online"),
                                                 Pair("vornhost/yard/gate/input/0", "inactive"),
                                                 Pair("vornhost/yard/gate/input/3", "active")));
    EXPECT_THAT(published.told(),
                ElementsAre("the broker 127.0.0.1:" + std::to_string(broker.port()) + " is connected"));
    published->end();
    EXPECT_TRUE(client.waitFor("vornhost/yard/state", "offline"));
    EXPECT_EQ(retained().at("vornhost/yard/state"), "offline");
}

// As `kill -9` does it. Forked before anything here has a thread.
TEST_F(MqttPublisher, ThatIsKilledIsToldAsOfflineByTheBroker) {
    const pid_t process = ::fork();
    if (process == 0) {
        CPublished published(broker.port());
        published->start();
        for (;;)
            ::pause();
    }
    CChild service(process);
    broker.start();
    const CMqttClient client(broker.port());
    ASSERT_TRUE(client.waitFor("vornhost/yard/state", "online"));
    service.kill();
    EXPECT_TRUE(client.waitFor("vornhost/yard/state", "offline"));
    EXPECT_EQ(retained().at("vornhost/yard/state"), "offline");
}

TEST_F(MqttPublisher, ABrokerThatComesBackIsToldEverythingAnewInBoundedMemory) {
    constexpr std::size_t MostEvents = 10;
    broker.start();
    CPublished published(broker.port(), [](SMqttOptions& options) {
        options.mostEvents = MostEvents;
        options.times.firstRetry = options.times.longestRetry = 1s; // so that the client is there before it
    });
    const SCameraStatus gate = Camera("gate", Health::Up, {0, 1});
    published->cameraChanged(gate, nullptr);
    published->inputChanged(gate, Level(1, true), nullptr);
    published->start();
    ASSERT_TRUE(published.waitUntilSent());

    broker.kill(); // what it knew is gone: it keeps nothing on a disk
    ASSERT_TRUE(published.waitUntilConnected(false));
    constexpr int Changes = 3000;
    for (int i = 0; i < Changes; ++i)
        published->inputChanged(gate, Level(0, i % 2 == 0), {{"number", i}});
    // state, gate's availability and state, two inputs, and the events
    EXPECT_LE(published->state().waiting, 5 + MostEvents);
    EXPECT_EQ(published->state().dropped, Changes - MostEvents);

    broker.start();
    const CMqttClient client(broker.port());
    ASSERT_TRUE(published.waitUntilSent());
    EXPECT_THAT(retained(), UnorderedElementsAre(Pair("vornhost/yard/state", "online"),
                                                 Pair("vornhost/yard/gate/availability", "online"),
                                                 Pair("vornhost/yard/gate/input/0", "inactive"),
                                                 Pair("vornhost/yard/gate/input/1", "active")));
    std::vector<std::string> latest;
    for (std::size_t i = Changes - MostEvents; i < Changes; ++i)
        latest.push_back("{\"number\":" + std::to_string(i) + "}");
    // On a slow machine the client may have come too late for the first of them.
    const std::vector<std::string> heard = client.of("vornhost/yard/gate/event");
    EXPECT_LE(heard.size(), MostEvents);
    EXPECT_TRUE(std::equal(heard.rbegin(), heard.rend(), latest.rbegin()));
}

TEST_F(MqttPublisher, EmptiesWhatACameraLeavesBehind) {
    broker.start();
    CPublished published(broker.port(), [](SMqttOptions& options) { options.describesSensors = true; });
    const SCameraStatus gate = Camera("gate", Health::Up, {0, 1});
    published->cameraChanged(gate, nullptr);
    published->inputChanged(gate, Level(0, true), nullptr);
    published->inputChanged(gate, Level(1, true), nullptr);
    published->cameraChanged(Camera("gate2", Health::Up), nullptr);
    published->start();
    ASSERT_TRUE(published.waitUntilSent());
    EXPECT_EQ(retained().size(),
              1U + 3 + 1 + 3 + 1); // of the service, of both cameras, and of home automation

    published->cameraChanged(Camera("gate", Health::Up, {1}), nullptr);
    ASSERT_TRUE(published.waitUntilSent());
    EXPECT_EQ(retained().count("vornhost/yard/gate/input/0"), 0U);
    EXPECT_EQ(retained().count("vornhost/yard/gate/input/1"), 1U);
    EXPECT_EQ(retained().size(), 1U + 2 + 1 + 2 + 1);

    broker.signal(SIGSTOP); // it must reach a broker that is away just then, too
    published->cameraGone("gate");
    published->cameraGone("nobody");
    broker.signal(SIGCONT);
    ASSERT_TRUE(published.waitUntilSent());
    for (const auto& [topic, value] : broker.retained()) {
        EXPECT_THAT(topic, Not(HasSubstr("gate/")));
        EXPECT_THAT(topic, Not(HasSubstr("gate_")));
    }
    EXPECT_EQ(retained().size(), 1U + 1 + 1);
}

TEST_F(MqttPublisher, EmptiesWhatAFormerRunHasLeftAndNothingElse) {
    broker.start();
    constexpr int Cameras = 1000;
    {
        CPublished former(broker.port(), [](SMqttOptions& options) { options.describesSensors = true; });
        for (int i = 0; i < Cameras; ++i) {
            const SCameraStatus camera = Camera("c" + std::to_string(i), Health::Up, {0});
            former->cameraChanged(camera, nullptr);
            former->inputChanged(camera, Level(0, true), nullptr);
        }
        CPublished other(broker.port(), [](SMqttOptions& options) { options.service = "yard2"; });
        other->cameraChanged(Camera("c7", Health::Up), nullptr);
        former->start();
        other->start();
        ASSERT_TRUE(former.waitUntilSent());
        ASSERT_TRUE(other.waitUntilSent());
    }
    CMqttClient(broker.port()).publish("homeassistant/binary_sensor/another/thing/config", "{}", true);
    ASSERT_EQ(broker.retained().size(), 1U + 5 * Cameras + 3 + 1);

    CPublished published(broker.port(), [](SMqttOptions& options) { options.times.leftovers = 2s; });
    // Its input has not been heard yet; what is known of it stands.
    published->cameraChanged(Camera("c3", Health::Up, {0}), nullptr);
    published->start();
    ASSERT_TRUE(published.waitUntilSent());
    // Cameras may take their time to tell what inputs they have: until then nothing is taken from their
    // readers.
    published->cameraChanged(Camera("c4", Health::Up), nullptr);
    published->inputChanged(Camera("c4", Health::Up, {0}), Level(0, true), nullptr);
    const CMqttClient client(broker.port());
    EXPECT_TRUE(waitForRetained({{"vornhost/yard/state", "online"},
                                 {"vornhost/yard/c3/availability", "online"},
                                 {"vornhost/yard/c3/input/0", "active"},
                                 {"vornhost/yard/c4/availability", "online"},
                                 {"vornhost/yard/c4/input/0", "active"},
                                 {"vornhost/yard2/c7/availability", "online"},
                                 {"homeassistant/binary_sensor/another/thing/config", "{}"}}))
        << retained().size();
    EXPECT_FALSE(client.has("vornhost/yard/c4/input/0", ""));
}

TEST_F(MqttPublisher, DescribesItsSensorsToHomeAutomation) {
    broker.start();
    CPublished published(broker.port(), [](SMqttOptions& options) { options.describesSensors = true; });
    SCameraStatus gate = Camera("gate", Health::Up, {2});
    gate.model = "D850";
    gate.firmware = "1.23";
    published->cameraChanged(gate, nullptr);
    published->start();
    ASSERT_TRUE(published.waitUntilSent());
    const auto values = retained();
    const json input =
        json::parse(values.at("homeassistant/binary_sensor/vornhost_2fyard/gate_input2/config"));
    EXPECT_EQ(input.at("state_topic"), "vornhost/yard/gate/input/2");
    EXPECT_EQ(input.at("payload_on"), "active");
    EXPECT_EQ(
        input.at("availability"),
        json::parse(R"([{"topic":"vornhost/yard/state"},{"topic":"vornhost/yard/gate/availability"}])"));
    EXPECT_EQ(input.at("device").at("name"), "gate");
    EXPECT_EQ(input.at("device").at("model"), "D850");
    EXPECT_EQ(input.at("device").at("sw_version"), "1.23");
    EXPECT_EQ(input.at("origin").at("sw"), "9.8.7");
    // An input that is known only when it is first heard.
    published->inputChanged(Camera("gate", Health::Up, {2, 4}), Level(4, true), nullptr);
    ASSERT_TRUE(published.waitUntilSent());
    EXPECT_EQ(retained().count("homeassistant/binary_sensor/vornhost_2fyard/gate_input4/config"), 1U);
    EXPECT_EQ(retained().at("vornhost/yard/gate/input/4"), "active");
    const json connection =
        json::parse(values.at("homeassistant/binary_sensor/vornhost_2fyard/gate_connection/config"));
    EXPECT_EQ(connection.at("state_topic"), "vornhost/yard/gate/availability");
    EXPECT_EQ(connection.at("device_class"), "connectivity");
}

TEST_F(MqttPublisher, TakesCallsAndAnswersThem) {
    broker.start();
    CMqttClient client(broker.port());
    client.publish("vornhost/yard/gate/call", "kept", true);
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<SMqttCallbacks::Answer> answers;
    SMqttCallbacks callbacks;
    callbacks.call = [&](const std::string& camera, const std::string& payload,
                         const SMqttCallbacks::Answer& answer) {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(camera + " " + payload.substr(0, 20));
        answers.push_back(answer);
    };
    CPublished published(
        broker.port(), [](SMqttOptions& options) { options.takesCalls = true; }, callbacks);
    published->start();
    ASSERT_TRUE(published.waitUntilSent());
    const auto count = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    };

    const std::string binary("\0\xFF\n", 3);
    // The first may come before the service has subscribed, but not before it has said so.
    ASSERT_TRUE(WaitUntil([&] {
        client.publish("vornhost/yard/gate/call", "{\"n\":1}", false, "answers/1", binary);
        return count() > 0;
    }));
    client.publish("vornhost/yard/gate/call", "wrongly kept", true);
    client.publish("vornhost/yard/hall.2/call", std::string(64 << 10, 'x'), false, "answers/2");
    client.publish("vornhost/yard/hall.2/call", std::string((64 << 10) + 1, 'x'), false, "answers/3");
    client.publish("vornhost/yard/hall.2/call", std::string(256 << 10, 'x'), false, "answers/4");
    client.publish("vornhost/yard/gate/call", "last", false, "vornhost/yard/gate/input/0");
    ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls.back() == "gate last";
    }));
    EXPECT_TRUE(client.waitFor("answers/3", R"({"error":"the call is longer than 64 KiB"})"));
    EXPECT_THAT(client.of("answers/4"), IsEmpty()) << "the broker has brought it";
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end()); // of those before it had subscribed
    EXPECT_THAT(calls, ElementsAre("gate {\"n\":1}", "hall.2 xxxxxxxxxxxxxxxxxxxx", "gate last"));

    std::thread([&] {
        answers.back()("forged");
        answers.front()("the answer");
    }).join();
    ASSERT_TRUE(client.waitFor("answers/1", "the answer"));
    for (const SHeard& one : client.all())
        if (one.topic != "vornhost/yard/gate/call") {
            EXPECT_EQ(one.correlation, one.topic == "answers/1" ? binary : "") << one.topic;
        }
    EXPECT_THAT(client.of("vornhost/yard/gate/input/0"), IsEmpty());
    published.publisher.reset();
    answers.front()("to nobody");
}

TEST_F(MqttPublisher, WithoutCallsNoneIsTaken) {
    broker.start();
    CMqttClient client(broker.port());
    std::atomic<int> calls{0};
    SMqttCallbacks callbacks;
    callbacks.call = [&](auto&&...) { ++calls; };
    CPublished published(broker.port(), nullptr, callbacks);
    published->start();
    ASSERT_TRUE(published.waitUntilSent());
    client.publish("vornhost/yard/gate/call", "{}");
    published->cameraChanged(Camera("gate", Health::Up), nullptr);
    ASSERT_TRUE(client.waitFor("vornhost/yard/gate/availability", "online"));
    published->end();
    EXPECT_EQ(calls, 0);
}

TEST_F(MqttPublisher, AWrongPasswordIsToldOnceAndTriedAgain) {
    const std::string passwords = broker.folder.file("passwords");
    ASSERT_EQ(CChild({"mosquitto_passwd", "-c", "-b", passwords, "yard", "right one"}).wait(), 0);
    broker.start("allow_anonymous false\npassword_file " + passwords + "\n");
    const std::string file = broker.folder.file("password", "wrong one\n");
    const auto asYard = [&](SMqttOptions& options) {
        options.broker.user = "yard";
        options.passwordFile = file;
    };
    const auto denials = [&] {
        std::ifstream log(broker.log());
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find("not authorised") != std::string::npos ? 1 : 0;
        return count;
    };
    CPublished published(broker.port(), asYard);
    published->start();
    ASSERT_TRUE(WaitUntil([&] { return denials() >= 3; }));
    EXPECT_THAT(published.told(),
                ElementsAre("the broker 127.0.0.1:" + std::to_string(broker.port()) + ": Not authorized"));
    published->end();

    broker.folder.file("password", "right one\n");
    CPublished right(broker.port(), asYard);
    right->start();
    EXPECT_TRUE(right.waitUntilSent());
    EXPECT_THROW(CPublished(broker.port(), [](SMqttOptions& options) { options.passwordFile = "/nowhere"; }),
                 site::CFailure);
}

TEST_F(MqttPublisher, WhatTheBrokerForbidsIsToldAndTheRestGoesOn) {
    const std::string rules = broker.folder.file("acl", "topic write vornhost/yard/state\ntopic read #\n");
    broker.start("allow_anonymous true\nacl_file " + rules + "\n");
    CPublished published(broker.port());
    for (int i = 0; i < 300; ++i)
        published->cameraChanged(Camera("c" + std::to_string(i), Health::Up), nullptr);
    published->start();
    ASSERT_TRUE(published.waitUntilSent());
    EXPECT_THAT(published.told(),
                ElementsAre(HasSubstr("is connected"), HasSubstr("does not take messages")));
}

// Whether a broker takes the connection and says nothing, or stops in the midst of it, the end comes: else
// this test would not.
TEST_F(MqttPublisher, EndsWhateverTheBrokerDoes) {
    int port = 0;
    const int silent = test_support::ListenOnLoopback(port, 8);
    const auto patient = [](SMqttOptions& options) { options.times.keepAlive = 1h; };
    CPublished unanswered(port, patient);
    unanswered->start();
    const int accepted = ::accept(silent, nullptr, nullptr);
    unanswered->end();
    ::close(accepted);
    ::close(silent);

    broker.start();
    CPublished stopped(broker.port(), patient);
    stopped->start();
    ASSERT_TRUE(stopped.waitUntilSent());
    broker.signal(SIGSTOP);
    stopped->end();
    broker.signal(SIGCONT);
    const CMqttClient client(broker.port());
    EXPECT_TRUE(WaitUntil([&] { return retained()["vornhost/yard/state"] == "offline"; }));

    CPublished nameless(broker.port(),
                        [](SMqttOptions& options) { options.broker.host = "no-such-host.invalid"; });
    nameless->start();
    EXPECT_TRUE(WaitUntil([&] { return !nameless.told().empty(); }));
    EXPECT_THAT(nameless.told().at(0), HasSubstr("no-such-host.invalid"));
}

TEST_F(MqttPublisher, SpeaksTlsToABrokerWhoseCertificateIsGood) {
    const std::string key = broker.folder.file("key"), certificate = broker.folder.file("certificate");
    ASSERT_EQ(CChild({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                      "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout", key, "-out",
                      certificate})
                  .wait(),
              0);
    broker.start("allow_anonymous true\ncertfile " + certificate + "\nkeyfile " + key + "\n");
    const auto overTls = [](SMqttOptions& options) {
        options.broker.host = "localhost";
        options.broker.isTls = true;
    };
    {
        CPublished distrustful(broker.port(), overTls);
        distrustful->start();
        ASSERT_TRUE(WaitUntil([&] {
            const auto told = distrustful.told();
            return !told.empty() && told.back().find("certificate verify failed") != std::string::npos;
        }));
        EXPECT_FALSE(distrustful->state().isConnected);
    }
    ::setenv("SSL_CERT_FILE", certificate.c_str(), 1);
    CPublished published(broker.port(), overTls);
    published->start();
    EXPECT_TRUE(published.waitUntilSent());
    ::unsetenv("SSL_CERT_FILE");
}

} // namespace
} // namespace corvane::service
