// The camera base and the generic controller, as a device handler finds them.

#include "host/camera.h"
#include "host/controller.h"
#include "host/ptz_controller.h"
#include "operations/operations.h"
#include "refhost/devices/contexts.h"
#include "tests/refhost/http_support.h"
#include "tests/refhost/test_models.h"
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace corvane::tests {
namespace {

using namespace device_handler::v1_0;
using refhost::CDeviceContext;
using refhost::CDeviceDb;
using testing::ElementsAre;
using vorn_camera_base::v1_0::CVornCamera;
using vorn_camera_base::v1_0::DryContactInputProperty;
using vorn_controller::v1_0::CVornController;

boost::shared_ptr<IDeviceContext> ContextOf(const std::string& address,
                                            std::shared_ptr<CDeviceDb> database = {}) {
    return boost::make_shared<CDeviceContext>(address, CAuthentication("admin", "right"),
                                              std::move(database));
}

// A device whose answers the test sets.
class CTestCamera : public CVornCamera {
public:
    CTestCamera(boost::shared_ptr<IDeviceContext> context, boost::shared_ptr<CVornModelList> models,
                const char* number)
        : CVornCamera(context, "10.0.0.1", models, number) {}

    CError preInit_getUnitModelName(std::string& number) override {
        ++asked;
        if (!modelError)
            number = reported;
        return modelError ? *modelError : CError::Success();
    }
    bool customInitialize() override {
        askedBefore = asked;
        return usable;
    }
    int inputs() const { return model().videoInputs; }

    std::string reported = "GXE500";
    COptional<CError> modelError;
    bool usable = true;
    int asked = 0;
    int askedBefore = 0; // its own initialisation
};

TEST(CameraInitialisation, TakesTheModelNumberThatIsGivenAndAsksForItsPrefixLast) {
    CTestCamera given(ContextOf("10.0.0.1"), TestModels(), "SC385");
    given.modelError = CError(RtnCode::NotAccessible, Origin::Device, "away"); // which takes nothing away
    for (const int asked : {1, 2, 2}) {
        EXPECT_THAT(given.initialize(), IsSuccess());
        EXPECT_EQ(given.asked, asked);
        given.modelError = {};
    }
    EXPECT_EQ(given.askedBefore, 2);
    CString number;
    EXPECT_THAT(given.getUnitModelName(number), IsSuccess());
    EXPECT_EQ(number, CString("SC385"));
}

TEST(CameraInitialisation, AsksForTheModelNumberFirstWhereNoneWasGiven) {

    CTestCamera asked(ContextOf("10.0.0.1"), TestModels(), nullptr);
    CString name("old");
    EXPECT_THAT(asked.getUnitModelName(name), IsError(RtnCode::NotSet, Origin::General, "not known"));
    EXPECT_EQ(name, CString("old"));
    EXPECT_THAT(asked.initialize(), IsSuccess());
    EXPECT_THAT(asked.getUnitModelName(name), IsSuccess());
    EXPECT_EQ(name, CString("GXE500"));
    EXPECT_EQ(asked.inputs(), 4);
}

TEST(CameraInitialisation, FailsAtItsFirstFailingStepAndMayBeRepeated) {
    CTestCamera camera(ContextOf("10.0.0.1"), TestModels(), "");
    camera.modelError = CError(RtnCode::DeviceDbUnavailable, Origin::Handler, "own words");
    EXPECT_THAT(camera.initialize(), IsError(RtnCode::DeviceDbUnavailable, Origin::Handler, "own words"));
    camera.modelError = {};
    camera.reported = "X1";
    EXPECT_THAT(camera.initialize(), IsError(RtnCode::NotSupported, Origin::General, "\"X1\""));
    camera.reported = "GXE500";
    camera.usable = false;
    EXPECT_THAT(camera.initialize(), IsError(RtnCode::NotAccessible, Origin::General, "10.0.0.1"));
    camera.usable = true;
    EXPECT_THAT(camera.initialize(), IsSuccess());
    EXPECT_EQ(camera.asked, 3);
    EXPECT_EQ(camera.askedBefore, 3);
}

TEST(CameraBase, NamesInputsFromTheDatabaseAndElseByNumber) {
    const auto database = CDeviceDb::open("");
    CTestCamera camera(ContextOf("10.0.0.1", database), TestModels(), "GXE500");
    ASSERT_THAT(database->proxy("10.0.0.1")->writeInputValue(InputClass::Video, 1, "name", "Gate"),
                IsSuccess());
    std::vector<CString> names;
    EXPECT_THAT(camera.getCameraName(1, names), IsSuccess());
    EXPECT_THAT(camera.getCameraName(0, names), IsSuccess());
    EXPECT_THAT(names, ElementsAre(CString("Gate"), CString("Camera 2"), CString("20"), CString("Camera 1"),
                                   CString("Camera 1"), CString("20")));
    for (const int input : {-1, 4})
        EXPECT_THAT(camera.getCameraName(input, names),
                    IsError(RtnCode::OutOfRange, Origin::General, "video input"));
    EXPECT_EQ(names.size(), 6U);
}

using Texts = std::vector<std::string>;

// The values and the record, or code, origin and text.
Texts Told(CVornCamera& camera, const std::string& operation, const Texts& arguments) {
    COperationRegistry registry;
    camera.registerOperations(registry);
    Texts told;
    registry.call(operation, arguments, [&told](const SAnswer& answer) {
        told = answer.values;
        if (const auto* const number = std::get_if<long long>(&answer.result))
            told.push_back(std::to_string(*number));
        if (answer.error && answer.error->getCode() != 1)
            told = {std::to_string(answer.error->getCode()) + " " +
                    std::to_string(answer.error->getOrigin()) + " " + answer.error->getText()};
        for (const auto& [field, value] : answer.recordOrEmpty())
            told.push_back(field + "=" + value);
    });
    return told;
}

TEST(CameraBase, KeepsAudioPictureAndAlarmInputsInTheDatabase) {
    auto models = TestModels();
    SModelInfo model = models->getModels().at("GXE500");
    model.audioInputs = 2;
    model.audioBitRates = {{3, "16"}, {1, "32"}};
    model.audioUrlBase = 5;
    model.audioUrls[5]["none"][0] = {"rtsp", "554", "a", {{"x", "1"}}};
    model.audioUrls[6]["none"][1] = {"rtsp", "", "/b", {}};
    model.brightness.range = model.sharpness.range = model.saturation.range =
        model.focus.range = {"0", "255"};
    model.whiteBalance = {{"a", "b"}, "b"};
    model.backLightCompensation = {"0"};
    model.dynamicRange = "Generic";
    model.indexBase[DryContactInputProperty] = 3;
    models = boost::make_shared<CVornModelList>(models->getTestAuthentication(), models->getFamilies(),
                                                std::map<std::string, SQueryDevice>{},
                                                CVornModelList::ModelMap{{"GXE500", model}, {"bare", {}}});
    const auto database = CDeviceDb::open("");
    CTestCamera camera(ContextOf("10.0.0.1:8080", database), models, "GXE500");
    CTestCamera bare(ContextOf("10.0.0.2"), models, "bare");
    const Texts percent{"50", "50", "0", "100", "1"}, onOff{"0", "0", "0", "1", "1"};
    const struct {
        const char* name;
        const char* key;
        Texts before;
        const char* value;
    } cases[] = {
        {"AudioInputVolume", "volume", {"1", "1", "0", "2", "1"}, "2"},
        {"VpaBrightness", "brightness", percent, "11"},
        {"VpaSharpness", "sharpness", percent, "12"},
        {"VpaSaturation", "saturation", percent, "13"},
        {"VpaWhiteBalance", "whitebalance", {"2", "2", "1", "2"}, "1"},
        {"VpaBackLightComp", "blc", onOff, "14"},
        {"LensFocus", "focus", percent, "15"},
        {"LensWdr", "wdr", onOff, "16"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Told(camera, "get" + std::string(c.name), {"1"}), c.before) << c.name;
        EXPECT_EQ(Told(camera, "set" + std::string(c.name), {"1", c.value}), Texts()) << c.name;
    }
    for (const auto& c : cases) {
        const std::string name(c.name);
        const bool isAudio = name == "AudioInputVolume";
        Texts after = c.before;
        after[0] = c.value;
        EXPECT_EQ(Told(camera, "get" + name, {"1"}), after) << name;
        EXPECT_EQ(Told(camera, "get" + name, {"0"}), c.before) << name;
        CString kept;
        EXPECT_THAT(database->proxy("10.0.0.1:8080")
                        ->readInputValue(isAudio ? InputClass::Audio : InputClass::Video, 1, c.key, kept),
                    IsSuccess());
        EXPECT_EQ(kept, CString(c.value)) << name;
        const std::string noInput =
            isAudio ? "15 0 the model has no audio input " : "15 0 the model has no video input ";
        const Texts absent{isAudio ? noInput + "0" : "3 0 the model has no " + std::string(c.key)};
        EXPECT_EQ(Told(camera, "get" + name, {"9"}), Texts{noInput + "9"});
        EXPECT_EQ(Told(camera, "set" + name, {"-1", "1"}), Texts{noInput + "-1"});
        EXPECT_EQ(Told(bare, "get" + name, {"0"}), absent);
        EXPECT_EQ(Told(bare, "set" + name, {"0", "1"}), absent);
        EXPECT_EQ(Told(camera, "set" + name, {"1", ""}),
                  Texts{isAudio ? "15 0 a volume is 0, 1 or 2" : "15 0 an empty text is no value"});
    }
    const std::string ofDevice = " can only be asked of the device";
    const Texts level{"15 0 an alarm input's active level is LOW or HIGH"}, low{"LOW", "LOW", "LOW", "HIGH"};
    const std::tuple<const char*, Texts, Texts> further[] = {
        {"isAudioSupported", {}, {}},
        {"setAudioInputVolume", {"0", "0"}, {}},
        {"setAudioInputVolume", {"0", "3"}, {"15 0 a volume is 0, 1 or 2"}},
        {"setAudioInputVolume", {"0", "10"}, {"15 0 a volume is 0, 1 or 2"}},
        {"getVpaProperties",
         {"0"},
         {"VpaBrightness", "VpaSharpness", "VpaSaturation", "VpaWhiteBalance", "VpaBackLightComp",
          "VpaVideoStandard"}},
        {"getAudioInputCodecQualityRange", {"1", "1,0"}, {"3 0 the model has no audio qualities"}},
        {"readAudioStreamRecord", {"1,0"}, {"bitRate=32"}},
        {"setAudioInputCodecBitRate", {"1", "g726", ""}, {"15 0 an empty text is no value"}},
        {"setAudioInputCodecBitRate", {"1", "g726", "16"}, {}},
        {"readAudioStreamRecord", {"1,0"}, {"bitRate=16"}},
        {"readAudioStreamRecord", {"0,0"}, {"bitRate=32"}},
        {"getAudioStreamUrl", {"", "0,0"}, {"rtsp://admin:right@10.0.0.1:554/a?x=1"}},
        {"getAudioStreamUrl", {"", "1,0"}, {"rtsp://admin:right@10.0.0.1/b"}},
        {"getAudioStreamUrl", {"", "2,0"}, {"15 0 the model has no audio input 2"}},
        {"getDryContactInputCount", {}, {"3 0 the number of alarm inputs" + ofDevice}},
        {"getDryContactInputState", {"0"}, {"3 0 the state of an alarm input" + ofDevice}},
        {"getEventStreamUrl", {"0"}, {"3 0 the location of events" + ofDevice}},
        {"setDryContactInputActiveState", {"0", "low"}, level},
        {"setDryContactInputActiveState", {"-1", "LOW"}, level},
        {"getDryContactInputActiveState", {"1"}, low},
        {"setDryContactInputActiveState", {"1", "HIGH"}, {}},
        {"getDryContactInputActiveState", {"1"}, {"HIGH", "LOW", "LOW", "HIGH"}},
        {"getDryContactInputActiveState", {"0"}, low},
        {"setDryContactInputActiveState", {"1", "LOW"}, {}},
        {"getDryContactInputActiveState", {"1"}, low},
    };
    for (const auto& [operation, arguments, expected] : further)
        EXPECT_EQ(Told(camera, operation, arguments), expected) << operation;
    EXPECT_EQ(Told(bare, "getVpaProperties", {"0"}), Texts{"VpaVideoStandard"});
    EXPECT_EQ(Told(bare, "isAudioSupported", {}), Texts{"3 0 the model has no audio input"});
    EXPECT_EQ(camera.reIndex(2, DryContactInputProperty), 5);
    EXPECT_EQ(camera.reIndex(2, DryContactInputProperty + 1), 2);
    EXPECT_EQ(camera.reIndex(2147483647, DryContactInputProperty), 2147483647);
}

// A device handler overrides these; the base has neither a scale of its own nor a device to ask.
TEST(CameraBase, ConvertsNothingAndMovesNothing) {
    SModelInfo dome;
    dome.ptz = SPtzModel();
    dome.ptz->patternCount = "4";
    auto models = boost::make_shared<CVornModelList>(SVornUrl(), std::vector<SFamily>(),
                                                     std::map<std::string, SQueryDevice>(),
                                                     CVornModelList::ModelMap{{"dome", dome}, {"box", {}}});
    boost::shared_ptr<IDeviceContext> context = ContextOf("10.0.0.1");
    CVornCamera camera(context, "10.0.0.1", models, "dome"), box(context, "10.0.0.1", models, "box");
    for (const char* const conversion :
         {"ToCameraPanSpeed", "ToCameraTiltSpeed", "ToCameraZoomSpeed", "ToCameraFocusSpeed", "ToNvrPanSpeed",
          "ToNvrTiltSpeed", "ToNvrZoomSpeed", "ToNvrFocusSpeed", "ToCameraPanPos", "ToCameraTiltPos",
          "ToCameraZoomPos", "ToNvrPanPos", "ToNvrTiltPos", "ToNvrZoomPos"})
        EXPECT_EQ(Told(camera, conversion, {"-1234"}), Texts{"-1234"}) << conversion;
    for (const char* const conversion : {"ToCameraPos", "ToNvrPos"})
        EXPECT_EQ(Told(camera, conversion, {"-1234", "1", "2"}), Texts{"-1234"}) << conversion;
    const std::tuple<const char*, std::size_t, const char*> refused[] = {
        {"setAbsolutePtz", 4, "absolute moves"},
        {"setPtzPanPos", 2, "absolute moves"},
        {"setPtzTiltPos", 2, "absolute moves"},
        {"setPtzZoomPos", 2, "absolute moves"},
        {"setPtzPosition", 2, "absolute moves"},
        {"setRelativePtz", 6, "relative moves"},
        {"setContinuousPtz", 4, "continuous moves"},
        {"setContinuousPtzFocus", 2, "continuous focus"},
        {"setContinuousPtzIris", 2, "continuous iris"},
        {"setPtzPresetPos", 2, "presets"},
        {"addPtzPresetPos", 2, "presets"},
        {"clearPtzPresetPos", 2, "presets"},
        {"callPtzPresetPos", 2, "presets"},
        {"startPtzPatternRecord", 2, "patterns"},
        {"stopPtzPatternRecord", 2, "patterns"},
        {"selectPtzPattern", 2, "patterns"},
        {"clearPtzPatternRecord", 2, "patterns"},
        {"cancelPtzPatternRecord", 2, "patterns"},
        {"getPtzPanPos", 1, "positions"},
        {"getPtzTiltPos", 1, "positions"},
        {"getPtzZoomPos", 1, "positions"},
        {"getPtzPosition", 1, "positions"},
    };
    for (const auto& [operation, arguments, what] : refused)
        EXPECT_EQ(Told(camera, operation, Texts(arguments, "1")),
                  Texts{std::string("3 0 the device has no ") + what})
            << operation;
    for (const auto& [property, what] :
         {std::pair<std::string, std::string>("VpaVideoStandard", "video standard"),
          {"LensAutoFocus", "auto focus"},
          {"LensDayNightMode", "day and night mode"},
          {"LensIris", "iris"},
          {"LensAutoIris", "auto iris"}}) {
        EXPECT_EQ(Told(camera, "get" + property, {"0"}), Texts{"3 0 the model has no " + what});
        EXPECT_EQ(Told(camera, "set" + property, {"0", "1"}), Texts{"3 0 the model has no " + what});
    }
    EXPECT_EQ(Told(camera, "getPtzPatternCount", {"0"}), Texts{"4"});
    EXPECT_EQ(Told(camera, "getPtzProperties", {"0"}), Texts());
    EXPECT_EQ(Told(box, "getPtzPatternCount", {"0"}), Texts{"3 0 the device has no patterns"});
    EXPECT_EQ(Told(box, "getPtzProperties", {"0"}), Texts{"3 0 the device has no pan, tilt and zoom"});
    EXPECT_EQ(Told(camera, "preInit_getUnitModelName", {}),
              Texts{"3 0 the device cannot be asked for its model number"});
}

TEST(ControllerBase, TakesTheDevicesCredentialsAnewForEachCommand) {
    struct CCountingContext : CDeviceContext {
        using CDeviceContext::CDeviceContext;
        CAuthentication getAuthentication() override {
            ++asked;
            return CDeviceContext::getAuthentication();
        }
        int asked = 0;
    };
    const auto counting = boost::make_shared<CCountingContext>("10.0.0.1", CAuthentication(), nullptr);
    boost::shared_ptr<IDeviceContext> context = counting;
    auto models = TestModels();
    auto camera = boost::make_shared<CVornCamera>(context, "10.0.0.1", models, "SC385");
    vorn_ptz_controller::v1_0::CPtzController controller(context, 0, "10.0.0.1", camera, 0);
    for (int i = 1; i <= 3; ++i) {
        controller.callPreset(i, {});
        EXPECT_EQ(counting->asked, i);
    }
}

// A camera that notes what a controller has it do.
class CMovedCamera : public CVornCamera {
public:
    using CVornCamera::CVornCamera;

    CError setAbsolutePtz(int stream, int pan, int tilt, int zoom) override {
        return note("absolute", {stream, pan, tilt, zoom});
    }
    CError setRelativePtz(int stream, int pan, int tilt, int zoom, int iris, int focus) override {
        return note("relative", {stream, pan, tilt, zoom, iris, focus});
    }
    CError setContinuousPtz(int stream, int pan, int tilt, int zoom) override {
        return note("continuous", {stream, pan, tilt, zoom});
    }
    CError setContinuousPtzFocus(int stream, int speed) override { return note("focus", {stream, speed}); }
    CError setContinuousPtzIris(int stream, int speed) override { return note("iris", {stream, speed}); }
    CError setPtzPresetPos(int stream, int preset) override { return note("set", {stream, preset}); }
    CError clearPtzPresetPos(int stream, int preset) override { return note("clear", {stream, preset}); }
    CError callPtzPresetPos(int stream, int preset) override { return note("call", {stream, preset}); }
    CError startPtzPatternRecord(int stream, int pattern) override {
        return note("start", {stream, pattern});
    }
    CError stopPtzPatternRecord(int stream, int pattern) override { return note("stop", {stream, pattern}); }
    CError selectPtzPattern(int stream, int pattern) override { return note("select", {stream, pattern}); }
    CError clearPtzPatternRecord(int stream, int pattern) override { return note("wipe", {stream, pattern}); }
    CError cancelPtzPatternRecord(int stream, int pattern) override {
        return note("cancel", {stream, pattern});
    }
    CError getPtzPosition(int stream, std::vector<CString>& values) override {
        values = {CString("here")};
        return note("position", {stream});
    }
    CError getPtzProperties(int stream, std::vector<CString>& values) override {
        values = {CString("moves")};
        return note("properties", {stream});
    }

    std::string noted;

private:
    CError note(const std::string& what, const std::vector<int>& numbers) {
        noted += (noted.empty() ? "" : ", ") + what;
        for (const int number : numbers)
            noted += " " + std::to_string(number);
        return CError::Success();
    }
};

TEST(ControllerBase, EachCommandIsAnOperationOfTheCamera) {
    boost::shared_ptr<IDeviceContext> context = ContextOf("10.0.0.1");
    auto models = TestModels();
    const auto moved = boost::make_shared<CMovedCamera>(context, "10.0.0.1", models, "SC385");
    boost::shared_ptr<CVornCamera> camera = moved;
    vorn_ptz_controller::v1_0::CPtzController controller(context, 7, "10.0.0.1", camera, 0);
    controller.start();
    const std::tuple<const char*, Texts, const char*> cases[] = {
        {"moveTo", {"1", "2", "3"}, "absolute 7 1 2 3"},
        {"moveBy", {"1", "2", "3", "4", "5"}, "relative 7 1 2 3 4 5"},
        {"moveAt", {"1", "2", "3"}, "continuous 7 1 2 3"},
        {"moveAt", {"1", "2", "3", "4", "5"}, "continuous 7 1 2 3, focus 7 4, iris 7 5"},
        {"moveAt", {"1", "2", "3", "4", "0"}, "continuous 7 1 2 3, focus 7 4"},
        {"moveFocusAt", {"1"}, "focus 7 1"},
        {"moveIrisAt", {"1"}, "iris 7 1"},
        {"setPreset", {"1"}, "set 7 1"},
        {"clearPreset", {"1"}, "clear 7 1"},
        {"callPreset", {"1"}, "call 7 1"},
        {"startPatternRecord", {"1"}, "start 7 1"},
        {"stopPatternRecord", {"1"}, "stop 7 1"},
        {"selectPattern", {"1"}, "select 7 1"},
        {"clearPatternRecord", {"1"}, "wipe 7 1"},
        {"cancelPatternRecord", {"1"}, "cancel 7 1"},
        {"getPTZPos", {}, "position 7: here"},
        {"queryMovement", {}, "properties 7: moves"},
        {"openMenu", {}, ": the device has no menu"},
        {"closeMenu", {}, ": the device has no menu"},
        {"LensRefocus", {}, ": the device has no refocus command"},
    };
    COperationRegistry registry;
    controller.registerOperations(registry);
    for (const auto& [operation, arguments, expected] : cases) {
        std::promise<std::string> end;
        moved->noted.clear();
        registry.call(std::string("controller.") + operation, arguments, [&](const SAnswer& answer) {
            std::string told = moved->noted;
            for (const std::string& value : answer.values)
                told += ": " + value;
            end.set_value(told + (*answer.error ? ": " + answer.error->getText() : ""));
        });
        EXPECT_EQ(end.get_future().get(), expected) << operation;
    }
}

TEST(CameraBase, IsReachedByTheNamesOfItsOperations) {
    CTestCamera camera(ContextOf("10.0.0.1"), TestModels(), "GXE500");
    COperationRegistry registry;
    camera.registerOperations(registry);
    SAnswer answer;
    const auto keep = [&](const SAnswer& given) { answer = given; };
    registry.call("getCameraName", {"2"}, keep);
    EXPECT_THAT(answer.values, ElementsAre("Camera 3", "Camera 3", "20"));
    registry.call("isUnitModelSupported", {}, keep);
    EXPECT_THAT(answer.values, ElementsAre("1"));
    CString supported;
    CTestCamera unknown(ContextOf("10.0.0.1"), TestModels(), "X1");
    EXPECT_THAT(unknown.isUnitModelSupported(supported), IsSuccess());
    EXPECT_EQ(supported, CString("0"));
    registry.call("customInitialize", {}, keep);
    EXPECT_TRUE(std::get<bool>(answer.result));
    registry.call("rebootDevice", {}, keep);
    EXPECT_THAT(*answer.error, IsError(RtnCode::NotSupported, Origin::General, "restarted"));
}

TEST(AuthenticationTest, IsTheModelListsRequestWithTheCredentialsOfTheMoment) {
    const CScriptedServer device([](const SSentRequest& request) -> SScriptedReply {
        const bool right = request.header("Authorization") == "Basic YWRtaW46cmlnaHQ="; // admin:right
        return {right ? HttpReply(200, "NAME=x")
                      : HttpReply(401, "", "WWW-Authenticate: Basic realm=\"camera\"\r\n")};
    });
    auto context =
        boost::make_shared<CDeviceContext>(device.address(), CAuthentication("admin", "right"), nullptr);
    boost::shared_ptr<IDeviceContext> base = context;
    auto models = TestModels();
    CVornCamera camera(base, device.address().c_str(), models, "GXE500");
    CVornController controller(context.get(), device.address().c_str(), "SC385", models);
    EXPECT_THAT(camera.testAuthentication(), IsSuccess());
    EXPECT_THAT(controller.testAuthentication(), IsSuccess());
    EXPECT_EQ(device.requests().back().target, "/cgi-bin/getinfo?FILE=1");
    context->setAuthentication(CAuthentication("admin", "wrong"));
    EXPECT_THAT(camera.testAuthentication(), IsError(RtnCode::AuthenticationFailed, Origin::Device, "401"));
    EXPECT_THAT(controller.testAuthentication(),
                IsError(RtnCode::AuthenticationFailed, Origin::Device, "401"));
    context->setAuthentication({});
    EXPECT_THAT(camera.testAuthentication(), IsError(RtnCode::AuthenticationFailed, Origin::Device, "401"));
    EXPECT_EQ(device.requests().back().header("Authorization"), "");
    EXPECT_EQ(controller.getModelInfo()->family, "Dome");
}

} // namespace
} // namespace corvane::tests
