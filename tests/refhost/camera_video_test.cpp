// The base camera's video, from the model list and the device database.

#include "host/camera.h"
#include "host/stream_controller.h"
#include "operations/operations.h"
#include "refhost/base/device_db.h"
#include "refhost/devices/contexts.h"
#include "tests/support/scripted_rtsp.h"
#include "tests/support/wait_until.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace corvane::tests {
namespace {

using namespace device_handler::v1_0;
using namespace vorn_camera_base::v1_0;

constexpr const char* NoLocation = "3 the model has no location for this stream";

// The base camera, its operations called by name.
class CCamera {
public:
    explicit CCamera(const std::shared_ptr<refhost::CDeviceDb>& database,
                     const std::string& rtspAddress = "10.0.0.1:554") {
        const std::size_t colon = rtspAddress.find(':');
        const std::string address = rtspAddress.substr(0, colon) + ":8080";
        SModelInfo model;
        model.videoInputs = 3;
        model.codecStreams = {{"mjpeg", 1}, {"mpeg4", 2}, {"h264", 3}};
        model.cameraStreams = 1200;
        model.defaultBitRate = {{"mjpeg", "1024"}, {"h264", "2048"}};
        model.defaultQuality = {{"mjpeg", "40"}, {"h264", "70"}};
        model.videoUrls[0]["H264"] = {{0, {"rtsp", "554", "a", {}}},
                                      {2, {"rtsp", "8554", "/b", {{"x", "1"}}}}};
        model.videoUrls[1]["MJPEG"][1] = {"http", "", "c", {}};
        model.videoUrls[1]["none"][0] = {"rtsp", rtspAddress.substr(colon + 1), "d", {}};
        model.videoUrls[2]["H264"] = {};
        boost::shared_ptr<IDeviceContext> context =
            boost::make_shared<refhost::CDeviceContext>(address, CAuthentication("admin", "r@ght"), database);
        auto models = boost::make_shared<CVornModelList>(SVornUrl(), std::vector<SFamily>(),
                                                         std::map<std::string, SQueryDevice>(),
                                                         CVornModelList::ModelMap{{"A1", model}});
        base = std::make_unique<CVornCamera>(context, address.c_str(), models, "A1");
        base->registerOperations(registry_);
    }
    // "OPERATION ARGUMENT ...", where "-" is an empty argument: the error, or the outputs.
    std::string call(const std::string& line) {
        std::istringstream in(line);
        std::string operation, told;
        std::vector<std::string> arguments;
        in >> operation;
        for (std::string argument; in >> argument;)
            arguments.push_back(argument == "-" ? "" : argument);
        registry_.call(operation, arguments, [&](const SAnswer& answer) {
            told = boost::algorithm::join(answer.values, ",");
            for (const auto& [field, value] : answer.recordOrEmpty())
                told += field + "=" + value + ";";
            if (answer.error && *answer.error)
                told = std::to_string(answer.error->getCode()) + " " + answer.error->getText();
        });
        return told;
    }

    std::unique_ptr<CVornCamera> base;

private:
    COperationRegistry registry_;
};

TEST(CameraVideo, IsAnsweredFromTheModelAndTheStreamsRecord) {
    const char* deviceOnly = " can only be asked of the device";
    const auto database = refhost::CDeviceDb::open("");
    CCamera camera(database);
    const struct {
        std::string name;
        const char *key, *value;
    } properties[] = {{"Resolution", "res", "1x1"},
                      {"BitRate", "brate", "2"},
                      {"Quality", "qual", "3"},
                      {"FrameRate", "fps", "4"},
                      {"KeyFrameInterval", "kfInterval", "5"},
                      {"BitRateControl", "bitratectrl", "6"}};
    for (const auto& p : properties) {
        const std::string get = "getVideoCodec" + p.name, set = "setVideoCodec" + p.name;
        EXPECT_EQ(camera.call(get + "Range 0 0 mpeg4"),
                  std::string("3 the range of this setting") + deviceOnly);
        EXPECT_EQ(camera.call(get + " 2 0 mpeg4"), std::string("3 the default of this setting") + deviceOnly);
        EXPECT_EQ(camera.call(set + " 2 1 h264 " + p.value), "");
        EXPECT_EQ(camera.call(get + " 2 1 h264"), p.value);
        EXPECT_EQ(camera.call(set + " 2 1 h264 -"), "15 an empty text is no value");
        CString kept;
        database->proxy("10.0.0.1:8080")
            ->readInputValue(InputClass::Video, 2, std::string("h264_1_video_") + p.key, kept);
        EXPECT_EQ(kept, p.value);
    }
    const std::pair<const char*, std::string> calls[] = {
        {"readVideoStreamRecord 2,h264,1",
         "frameRate=4;resolution=1x1;quality=3;keyFrameInterval=5;bitRate=2;bitRateControl=6;"},
        {"writeVideoStreamRecord 2,h264,1 quality=30;bitRate=20", ""}, // and leaves the others
        {"readVideoStreamRecord 2,h264,1",
         "frameRate=4;resolution=1x1;quality=30;keyFrameInterval=5;bitRate=20;bitRateControl=6;"},
        {"readVideoStreamRecord 1,h264,1", ""},
        {"readVideoStreamRecord 2,mjpeg,0", ""},
        {"readVideoStreamRecord 2,h264,0", ""},
        {"readVideoStreamRecord 3,h264,1", "15 the model has no video input 3"},
        {"writeVideoStreamRecord 2,h264,3 quality=1", "15 the model has no h264 stream 3"},
        {"getVideoCodecQuality -1 1 h264", "15 the model has no video input -1"},
        {"setVideoCodecQuality 2 -1 h264 1", "15 the model has no h264 stream -1"},
        {"setVideoCodecQuality 2 1 7 1", "3 the model has no codec 7 streams"},
        {"getVideoCodecBitRate 1 0 h264", "2048"},
        {"getVideoCodecQuality 0 0 mjpeg", "40"},
        {"getVideoCodecProperties 0",
         "VideoCodecProperties,VideoCodecCount,VideoCodecId,VideoCodecMaxStreams"},
        {"getVideoCodecCount 0", "3"},
        {"getVideoCodecId 0 0", "0"},
        {"getVideoCodecId 0 2", "2"},
        {"getVideoCodecId 0 3", "15 the model has no codec of that index"},
        {"getVideoCodecMaxStreams 0 h264", "3"},
        {"getCameraMaxStreams 0", "1200"},
        {"mapVideoStreamToActualCameraStream 1,h264,7", "7"},
        {"getVideoCodecResolutionList 0 h264", std::string("3 the list of resolutions") + deviceOnly},
        {"syncVideoCodecProperties quality=1 0,h264,0", std::string("3 synchronisation") + deviceOnly},
        {"getVideoStreamUrl 1,h264,0", "rtsp://admin:r%40ght@10.0.0.1:554/a"}, // the lowest input's
        {"getVideoStreamUrl 2,h264,0", "rtsp://admin:r%40ght@10.0.0.1:8554/b?x=1"},
        {"getVideoStreamUrl 0,mjpeg,1", "http://admin:r%40ght@10.0.0.1/c"},
        {"getVideoStreamUrl 0,mpeg4,1", "rtsp://admin:r%40ght@10.0.0.1:554/d"},
        {"getVideoStreamUrl 0,mpeg4,0", NoLocation},
        {"getVideoStreamUrl 0,h264,2", NoLocation},
        {"getVideoStreamUrl 0,7,1", NoLocation},
    };
    for (const auto& [line, told] : calls)
        EXPECT_EQ(camera.call(line), told) << line;
    int stream = 0;
    EXPECT_EQ(camera.base->mapVideoStreamToActualCameraStream({}, stream), 1);
    EXPECT_EQ(camera.base->findAssociatedStream({1, VideoCodec::H264, 7}), 7);

    const char* noDatabase = "6 the device database is not available";
    for (const char* line : {"getVideoCodecQuality 0 0 h264", "readVideoStreamRecord 0,h264,0",
                             "writeVideoStreamRecord 0,h264,0 quality=1"})
        EXPECT_EQ(CCamera(nullptr).call(line), noDatabase) << line;
}

TEST(CameraVideo, AStreamIsActiveWhileAPipelineForItIsThere) {
    const CScriptedServer device(RtspCamera({"m=video 0 RTP/AVP 26\r\n", ""}));
    CCamera camera(nullptr, device.address());
    const auto stream = [&](const SVideoStreamId& id) {
        IStreamController* made = nullptr;
        EXPECT_FALSE(camera.base->createVideoStreamPipeline(made, id));
        return std::unique_ptr<IStreamController>(made);
    };
    const SVideoStreamId id{2, VideoCodec::H264, 0}, other{0, VideoCodec::Mpeg4, 1};
    auto first = stream(id);
    auto second = stream(id);
    const auto third = stream(other);
    second.reset();
    EXPECT_TRUE(camera.base->isActiveVideoStream(id));
    first.reset();
    EXPECT_FALSE(camera.base->isActiveVideoStream(id));
    EXPECT_TRUE(camera.base->isActiveVideoStream(other));

    EXPECT_FALSE(third->start());
    ASSERT_TRUE(test_support::WaitUntil([&] { return !device.requests().empty(); }));
    const SSentRequest request = device.requests().front();
    EXPECT_EQ(request.head.substr(0, request.head.find('\r')),
              "DESCRIBE rtsp://" + device.address() + "/d RTSP/1.0"); // without the credentials

    IStreamController* none = nullptr;
    const CError error = camera.base->createVideoStreamPipeline(none, {0, VideoCodec::H264, 2});
    EXPECT_EQ(std::to_string(error.getCode()) + " " + error.getText(), NoLocation);
    EXPECT_EQ(none, nullptr);
}

} // namespace
} // namespace corvane::tests
