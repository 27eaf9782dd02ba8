// The camera base and the generic controller, as a device handler finds them.

#include "host/camera.h"
#include "host/controller.h"
#include "host/operations.h"
#include "refhost/contexts.h"
#include "tests/refhost/http_support.h"
#include "tests/refhost/test_models.h"
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace corvane::tests {
namespace {

using namespace device_handler::v1_0;
using refhost::CDeviceContext;
using refhost::CDeviceDb;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn_camera_base::v1_0::CVornCamera;
using vorn_controller::v1_0::CVornController;

boost::shared_ptr<IDeviceContext> contextOf(const std::string& address,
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
    CTestCamera given(contextOf("10.0.0.1"), TestModels(), "SC385");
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

    CTestCamera asked(contextOf("10.0.0.1"), TestModels(), nullptr);
    CString name("old");
    EXPECT_THAT(asked.getUnitModelName(name), IsError(RtnCode::NotSet, Origin::General, ""));
    EXPECT_EQ(name, CString("old"));
    EXPECT_THAT(asked.initialize(), IsSuccess());
    EXPECT_THAT(asked.getUnitModelName(name), IsSuccess());
    EXPECT_EQ(name, CString("GXE500"));
    EXPECT_EQ(asked.inputs(), 4);
}

TEST(CameraInitialisation, FailsAtItsFirstFailingStepAndMayBeRepeated) {
    CTestCamera camera(contextOf("10.0.0.1"), TestModels(), "");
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
    CTestCamera camera(contextOf("10.0.0.1", database), TestModels(), "GXE500");
    ASSERT_THAT(database->proxy("10.0.0.1")->writeInputValue(InputClass::Video, 1, "name", "Gate"),
                IsSuccess());
    std::vector<CString> names;
    EXPECT_THAT(camera.getCameraName(1, names), IsSuccess());
    EXPECT_THAT(camera.getCameraName(0, names), IsSuccess());
    EXPECT_THAT(names, ElementsAre(CString("Gate"), CString("Camera 2"), CString("20"), CString("Camera 1"),
                                   CString("Camera 1"), CString("20")));
    for (const int input : {-1, 4})
        EXPECT_THAT(camera.getCameraName(input, names), IsError(RtnCode::OutOfRange, Origin::General, ""));
    EXPECT_EQ(names.size(), 6U);
}

TEST(CameraBase, KeepsAudioAndPictureInTheDatabase) {
    auto models = TestModels();
    SModelInfo model = models->getModels().at("GXE500");
    model.audioInputs = 1;
    model.audioBitRates = {{0, "32"}};
    model.audioUrls[0]["none"][0] = {"rtsp", "554", "a", {{"x", "1"}}};
    model.brightness.range = {"0", "255"};
    model.whiteBalance = {{"a", "b"}, "b"};
    model.backLightCompensation = {"0"};
    models = boost::make_shared<CVornModelList>(models->getTestAuthentication(), models->getFamilies(),
                                                std::map<std::string, SQueryDevice>{},
                                                CVornModelList::ModelMap{{"GXE500", model}});
    CTestCamera camera(contextOf("10.0.0.1:8080", CDeviceDb::open("")), models, "GXE500");
    COperationRegistry registry;
    camera.registerOperations(registry);
    const auto call = [&](const char* operation, const std::vector<std::string>& arguments) {
        std::vector<std::string> told;
        registry.call(operation, arguments, [&](const SAnswer& answer) {
            told = answer.error->getCode() == 1
                       ? answer.values
                       : std::vector<std::string>{std::to_string(answer.error->getCode())};
            for (const auto& [field, value] : answer.recordOrEmpty())
                told.push_back(field + "=" + value);
        });
        return told;
    };
    const struct {
        const char* name;
        std::vector<std::string> before;
        const char* value;
        std::vector<std::string> after;
    } cases[] = {
        {"AudioInputVolume", {"1", "1", "0", "2", "1"}, "2", {"2", "1", "0", "2", "1"}},
        {"VpaBrightness", {"50", "50", "0", "100", "1"}, "7", {"7", "50", "0", "100", "1"}},
        {"VpaWhiteBalance", {"2", "2", "1", "2"}, "1", {"1", "2", "1", "2"}},
        {"VpaBackLightComp", {"0", "0", "0", "1", "1"}, "1", {"1", "0", "0", "1", "1"}},
        {"VpaSharpness", {"3"}, "1", {"3"}}, // which the model does not have
        {"LensFocus", {"3"}, "1", {"3"}},
        {"LensWdr", {"3"}, "1", {"3"}},
    };
    for (const auto& c : cases) {
        const std::string name(c.name);
        EXPECT_EQ(call(("get" + name).c_str(), {"0"}), c.before) << name;
        call(("set" + name).c_str(), {"0", c.value});
        EXPECT_EQ(call(("get" + name).c_str(), {"0"}), c.after) << name;
        EXPECT_THAT(call(("get" + name).c_str(), {"9"}), ElementsAre("15")) << name;
    }
    EXPECT_THAT(call("setVpaBrightness", {"0", ""}), ElementsAre("15"));
    EXPECT_THAT(call("setAudioInputVolume", {"0", "3"}), ElementsAre("15"));
    EXPECT_THAT(call("readAudioStreamRecord", {"0,0"}), ElementsAre("bitRate=32"));
    EXPECT_THAT(call("setAudioInputCodecBitRate", {"0", "g726", "16"}), IsEmpty());
    EXPECT_THAT(call("readAudioStreamRecord", {"0,0"}), ElementsAre("bitRate=16"));
    EXPECT_THAT(call("getAudioStreamUrl", {"", "0,0"}), ElementsAre("rtsp://admin:right@10.0.0.1:554/a?x=1"));
    EXPECT_THAT(call("getAudioStreamUrl", {"", "1,0"}), ElementsAre("15"));
    EXPECT_THAT(call("getVpaProperties", {"0"}),
                ElementsAre("VpaBrightness", "VpaWhiteBalance", "VpaBackLightComp", "VpaVideoStandard"));
}

TEST(CameraBase, IsReachedByTheNamesOfItsOperations) {
    CTestCamera camera(contextOf("10.0.0.1"), TestModels(), "GXE500");
    COperationRegistry registry;
    camera.registerOperations(registry);
    SAnswer answer;
    const auto keep = [&](const SAnswer& given) { answer = given; };
    registry.call("getCameraName", {"2"}, keep);
    EXPECT_THAT(answer.values, ElementsAre("Camera 3", "Camera 3", "20"));
    registry.call("isUnitModelSupported", {}, keep);
    EXPECT_THAT(answer.values, ElementsAre("1"));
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
