// The camera's audio operations, by name: the requests that each sends, and what it answers.

#include "host/stream_controller.h"
#include "tests/plugin/camera_bench.h"

#include <gmock/gmock.h>

#include <memory>

namespace corvane::panasonic_camera {
namespace {

using namespace test_support;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* TwoInputs = "video_server.audio.audio_input.number=2\r\n";
constexpr const char* H264Camera = "video_server.image.format=mjpeg,h264\r\n";
constexpr const char* Mpeg4Camera = "video_server.image.format=mjpeg,mpeg4\r\n";
constexpr const char* BothCamera = "video_server.image.format=mjpeg,mpeg4,h264\r\n";
constexpr const char* NotFound = "7 3 Property not found";

SStreamUrl Url(const char* port, const char* path) {
    return {"rtsp", port, path, {}};
}

SModelInfo AudioModel() {
    SModelInfo model;
    model.number = "A1";
    model.videoInputs = model.audioInputs = 2;
    model.codecStreams = {{"mpeg4", 2}, {"h264", 2}};
    model.cameraStreams = 2;
    model.videoUrls[0]["H264"][0] = Url("554", "v");
    model.audioBitRates = {{3, "16"}, {1, "32"}};
    model.audioUrlBase = 5;
    model.audioUrls[5]["H264"] = {{0, {"rtsp", "554", "audio", {{"a", "1"}, {"b", "2"}}}},
                                  {1, Url("", "/2")}};
    model.audioUrls[5]["MP4V"] = {{0, Url("", "/mp4v")}};
    model.audioUrls[6]["MP4V"] = {{0, Url("", "other/mp4v")}, {1, Url("", "other/mp4v/2")}};
    model.videoUrls[0]["MP4V"][0] = model.videoUrls[1]["MP4V"][0] = Url("554", "v");
    return model;
}

// That model, and others of which each lacks something.
std::vector<SModelInfo> AudioModels() {
    std::map<std::string, SModelInfo> of;
    for (const char* const number :
         {"A1", "no H264", "no MP4V", "one stream", "any number", "gaps", "any codec", "no urls"}) {
        of[number] = AudioModel();
        of[number].number = number;
    }
    of["no H264"].audioBitRates.clear();
    of["no H264"].audioUrls[5].erase("H264");
    of["no MP4V"].audioUrls[5].erase("MP4V");
    of["one stream"].codecStreams["h264"] = 1;
    of["any number"].codecStreams.clear();
    of["gaps"].audioUrls = {{5, {{"H264", {{0, Url("", "")}, {2, Url("", "third")}}}}}};
    of["any codec"].audioUrls[5] = {{"none", {{0, Url("8554", "any")}}}};
    of["no urls"].audioUrls.clear();
    std::vector<SModelInfo> all;
    for (const auto& [number, model] : of)
        all.push_back(model);
    return all;
}

class Audio : public CCameraBench {
protected:
    Audio() : CCameraBench(AudioModels()) {
        for (const char* name : {"set_audio", "set_rtsp"})
            stub.reply("/cgi-bin/" + std::string(name), HttpOk("OK"));
        bring("A1");
    }
    void bring(const char* number, const char* codecs = H264Camera, Settings with = {}) {
        with.emplace("H264", "1");
        with.emplace("MPEG", "1");
        bringUp(number, with, std::string(codecs) + TwoInputs);
    }
    // The location, without the part before the path; an error's text where there is none.
    std::string place(const char* stream = "0") {
        const Requests values = answered("getAudioStreamUrl", {"bitRate=32", stream + std::string(",g726")});
        const std::string start = "rtsp://admin:12345@127.0.0.1";
        return values[0].compare(0, start.size(), start) == 0 ? values[0].substr(start.size()) : values[0];
    }
};

TEST_F(Audio, TheGateShutsEveryQuery) {
    const struct {
        const char* operation;
        std::vector<std::string> arguments;
        Requests answer; // behind the open gate
    } cases[] = {
        {"getAudioInputCount", {}, {"2"}},
        {"getAudioInputCodecCount", {"0"}, {"1"}},
        {"getAudioInputCodecId", {"0", "0"}, {"0"}},
        {"getAudioInputCodecBitRateRange", {"0", "0,0"}, {"32", "16"}},
        {"getAudioInputVolume", {"0"}, {"2", "1", "0", "2", "1"}},
    };
    for (const auto& c : cases) {
        bring("A1", H264Camera, {{"AUDIOSENS", "high"}});
        EXPECT_EQ(answered(c.operation, c.arguments), c.answer) << c.operation;
        if (!c.arguments.empty()) { // an input that the camera does not have
            std::vector<std::string> other = c.arguments;
            other[0] = "2";
            EXPECT_THAT(answered(c.operation, other), ElementsAre(NotFound)) << c.operation;
        }
        bring("A1", H264Camera, {{"H264", "0"}}); // which is not transmitted
        EXPECT_THAT(answered(c.operation, c.arguments), ElementsAre(NotFound)) << c.operation;
    }
    EXPECT_THAT(answered("getAudioInputCodecQualityRange", {"0", "0,0"}), ElementsAre(NotFound));
    EXPECT_THAT(answered("getAudioStreamUrl", {"", "0,0"}), ElementsAre(NotFound));
    EXPECT_THAT(answered("getAudioInputProperties", {"0"}), ElementsAre("AudioInputProperties"));
    EXPECT_THAT(answered("isAudioSupported", {}), IsEmpty());
    EXPECT_THAT(answered("getAudioCodecBitRateDefault", {"7", "7,7"}), ElementsAre("32"));
    bring("A1");
    EXPECT_THAT(answered("getAudioInputProperties", {"1"}),
                ElementsAre("AudioInputProperties", "AudioInputCount", "AudioInputCodecCount",
                            "AudioInputCodecId", "AudioInputCodecBitRate", "AudioInputVolume"));
    EXPECT_THAT(answered("getAudioInputCodecQualityRange", {"1", "1,0"}),
                ElementsAre("3 0 the model has no audio qualities")); // the framework's
    EXPECT_THAT(answered("getAudioInputCodecId", {"1", "1"}),
                ElementsAre("15 0 the model has no audio codec of that index"));
    bring("no H264");
    EXPECT_THAT(answered("getAudioCodecBitRateDefault", {"0", "0,0"}),
                ElementsAre("3 3 Property Not Supported"));
}

TEST_F(Audio, Volume) {
    const std::pair<const char*, const char*> levels[] = {{"0", "low"}, {"1", "middle"}, {"2", "high"}};
    for (const auto& [volume, level] : levels) {
        EXPECT_THAT(call("setAudioInputVolume", {"0", volume}),
                    ElementsAre("set_audio audio_sens=" + std::string(level)));
        for (const std::string& spelling : {std::string(level), "line_" + std::string(level)}) {
            bring("A1", H264Camera, {{"AUDIOSENS", spelling}});
            EXPECT_THAT(answered("getAudioInputVolume", {"0"}), ElementsAre(volume, "1", "0", "2", "1"));
        }
    }
    for (const char* volume : {"3", "", "-1", "01", "low"}) {
        EXPECT_THAT(call("setAudioInputVolume", {"0", volume}), IsEmpty());
        EXPECT_EQ(told(), "15 3 unsupported volume value");
    }
    bring("A1", H264Camera, {{"AUDIOSENS", "Middle"}});
    EXPECT_THAT(answered("getAudioInputVolume", {"0"}),
                ElementsAre("2 3 unrecognized volume value received from camera."));
    bring("A1");
    EXPECT_THAT(answered("getAudioInputVolume", {"0"}), ElementsAre("7 0 Device not accessible"));
    stub.reply("/cgi-bin/set_audio", HttpReply(500));
    EXPECT_THAT(answered("setAudioInputVolume", {"0", "1"}), ElementsAre("2 4 CGI request failed !!"));
}

TEST_F(Audio, ABitRateInvalidatesTheStreamWhateverTheCameraAnswers) {
    stub.reply("/cgi-bin/set_audio", HttpReply(500));
    EXPECT_THAT(call("setAudioInputCodecBitRate", {"0", "g726", "16"}),
                ElementsAre("set_audio audio_bitrate=16"));
    EXPECT_EQ(told(), "1 0 ");
    EXPECT_THAT(device->logLines(), Contains("2 audio stream[0,0] must be built anew"));
    call("setAudioInputCodecBitRate", {"1", "7", "16"});
    EXPECT_THAT(device->logLines(), Contains("2 audio stream[1,7] must be built anew"));
    bring("A1", H264Camera, {{"H264", "0"}}); // the gate is not asked
    EXPECT_THAT(call("setAudioInputCodecBitRate", {"7", "g726", "x"}),
                ElementsAre("set_audio audio_bitrate=x"));
}

TEST_F(Audio, OnlyWhatTheSettingsHoldIsReadAnew) {
    EXPECT_TRUE(refreshes("setAudioInputVolume", {"7", "1"}));
    EXPECT_TRUE(refreshes("setAudioInputCodecBitRate", {"0", "g726", "16"}));
    EXPECT_FALSE(refreshes("getAudioStreamUrl", {"bitRate=32", "0,g726"}));
}

TEST_F(Audio, TheLocationIsTheRunningCodecs) {
    EXPECT_EQ(place(), ":554/audio?a=1&b=2");
    EXPECT_EQ(place("1"), "3 3 Property Not Supported");
    bring("A1", Mpeg4Camera);
    EXPECT_EQ(place(), "/mp4v");
    EXPECT_EQ(place("1"), "/other/mp4v");
    EXPECT_EQ(place("2"), NotFound);
    bring("A1", BothCamera, {{"STREAMMODE", "0"}});
    EXPECT_EQ(place(), "/mp4v");
    EXPECT_THAT(call("getAudioStreamUrl", {"bitRate=16", "1,0"}),
                ElementsAre("set_audio audio=in&audio_encode1=0&audio_encoder=g726&audio_bitrate=16",
                            "set_rtsp rtsp_mode=1&rtsp_mode2=1&rtsp_port=554"));
    EXPECT_THAT(device->logLines(),
                Contains(testing::StartsWith("1 getAudioStreamUrl stream[1,0] audio URL[")));
    bring("A1", BothCamera, {{"STREAMMODE", "2"}});
    EXPECT_EQ(place(), ":554/audio?a=1&b=2");
    address = "[::ffff:127.0.0.1]" + stub.address().substr(stub.address().find(':'));
    bring("any codec", Mpeg4Camera);
    EXPECT_EQ(place(), "rtsp://admin:12345@[::ffff:127.0.0.1]:8554/any");
    bring("A1", BothCamera); // a mode that is not known shuts the gate already
    EXPECT_EQ(place(), NotFound);
    bring("no H264");
    EXPECT_EQ(place(), "3 3 Property Not Supported");
    bring("no urls");
    EXPECT_EQ(place(), "3 3 Property Not Supported");
}

TEST_F(Audio, TheSecondLocationServesWhileTheVideoTakesTheFirst) {
    const auto withVideo = [this](const SVideoStreamId& id) {
        device_handler::v1_0::IStreamController* video = nullptr;
        EXPECT_FALSE(camera->createVideoStreamPipeline(video, id));
        return std::unique_ptr<device_handler::v1_0::IStreamController>(video);
    };
    auto video = withVideo({0, VideoCodec::H264, 0});
    const auto another = withVideo({0, VideoCodec::H264, 0});
    EXPECT_EQ(place(), "/2");
    video.reset();
    EXPECT_EQ(place(), "/2");         // while any pipeline takes it
    bring("one stream", Mpeg4Camera); // of the same channel and codec
    video = withVideo({0, VideoCodec::Mpeg4, 0});
    EXPECT_EQ(place("1"), "/other/mp4v");
    video = withVideo({1, VideoCodec::H264, 0});
    EXPECT_EQ(place("1"), "/other/mp4v");
    video = withVideo({1, VideoCodec::Mpeg4, 1});
    EXPECT_EQ(place("1"), "/other/mp4v");
    video = withVideo({1, VideoCodec::Mpeg4, 0});
    EXPECT_EQ(place("1"), "/other/mp4v/2");
    bring("one stream");
    video = withVideo({0, VideoCodec::H264, 0});
    EXPECT_EQ(place(), ":554/audio?a=1&b=2");
    bring("gaps");                                    // two locations, but no second one
    EXPECT_EQ(place(), "3 3 Property Not Supported"); // nor a path for the first
    EXPECT_EQ(place("1"), "3 3 Property Not Supported");
    video = withVideo({0, VideoCodec::H264, 0});
    EXPECT_EQ(place(), "3 3 Property Not Supported");
    bring("any number"); // of streams
    video = withVideo({0, VideoCodec::H264, 0});
    EXPECT_EQ(place(), ":554/audio?a=1&b=2");
    bring("any codec"); // with but one location
    video = withVideo({0, VideoCodec::H264, 0});
    EXPECT_EQ(place(), ":8554/any");
    video.reset();
    EXPECT_FALSE(camera->isActiveVideoStream({0, VideoCodec::H264, 0}));
}

TEST_F(Audio, AskingForTheLocationSwitchesTheAudioOn) {
    device->setAuthentication({"user", "p%40@:/"}); // stands in it as it is
    EXPECT_THAT(call("getAudioStreamUrl", {"bitRate=16", "0,0"}),
                ElementsAre("set_audio audio=in&audio_encode1=0&audio_encoder=g726&audio_bitrate=16",
                            "set_rtsp h264_rtsp_mode=1&h264_rtsp_mode2=1&rtsp_port=554"));
    const std::string url = "rtsp://user:p%40@:/@127.0.0.1:554/audio?a=1&b=2";
    EXPECT_THAT(answer.values, ElementsAre(url));
    EXPECT_THAT(device->logLines(), Contains("1 getAudioStreamUrl stream[0,0] audio URL[" + url + "]"));

    stub.reply("/cgi-bin/set_rtsp", HttpReply(500));
    EXPECT_EQ(call("getAudioStreamUrl", {"", "0,0"}).size(), 2);
    EXPECT_EQ(told(), "2 0 failed to set audio rtsp mode");
    EXPECT_THAT(answer.values, ElementsAre(url)); // is known all the same
    stub.reply("/cgi-bin/set_audio", HttpReply(500));
    EXPECT_EQ(call("getAudioStreamUrl", {"", "0,0"}).size(), 1);
    EXPECT_EQ(told(), "2 0 failed to set audio mode");
    EXPECT_THAT(answer.values, ElementsAre(url));

    device->setAuthentication({});
    EXPECT_EQ(place(), "10 3 Unable to get Authentication data");
    device->setAuthentication({"user", "word"});
    bring("no MP4V", BothCamera, {{"STREAMMODE", "0"}});
    device->setAuthentication({});
    EXPECT_EQ(place(), "3 3 Property Not Supported"); // before the credentials count
}

} // namespace
} // namespace corvane::panasonic_camera
