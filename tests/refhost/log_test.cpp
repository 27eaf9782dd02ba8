#include "host/assert.h"
#include "host/gst_context.h"
#include "host/log.h"
#include "refhost/base/log.h"
#include "refhost/devices/contexts.h"
#include "tests/refhost/captured_stderr.h"
#include "tests/refhost/test_models.h"

#include <gmock/gmock.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>

namespace corvane::tests {
namespace {

using namespace refhost;
using device_handler::v1_0::CAuthentication;
using device_handler::v1_0::LogDetail;
using device_handler::v1_0::LogFailure;
using device_handler::v1_0::LogNotice;
using testing::HasSubstr;
using testing::Not;

TEST(Secrets, AreMaskedWhereverTheyStand) {
    AddSecret("can4ry");
    AddSecret("can4ry-longer");
    AddSecret("p@ss w\xC3\xB6rd");
    const struct {
        const char* line;
        const char* masked;
    } cases[] = {
        {"nothing to hide", "nothing to hide"},
        {"can4ry and xcan4ryx", "*** and x***x"},
        {"can4ry-longer", "***"},
        {"key=p%40ss%20w%C3%B6rd&form=p%40ss+w%C3%B6rd p@ss w\xC3\xB6rd", "key=***&form=*** ***"},
    };
    for (const auto& one : cases)
        EXPECT_EQ(MaskSecrets(one.line), one.masked);
}

TEST(Secrets, InUrlsAndAuthorizationLinesNeedNotBeKnown) {
    const struct {
        const char* line;
        const char* masked;
    } cases[] = {
        {"rtsp://admin:unknown@10.0.0.1:554/h264 and http://a:b@c",
         "rtsp://***@10.0.0.1:554/h264 and http://***@c"},
        {"rtsp://admin:with@sign@host/", "rtsp://***@host/"},
        {"http://host:80/?mail=a@b", "http://host:80/?mail=a@b"},
        {"http://user@host/", "http://user@host/"},
        {"/cgi?to=ftp://u:p@h", "/cgi?to=ftp://***@h"},
        {"://", "://"},
        {"GET /\r\nauthorization: Basic QQ==\r\nHost: h", "GET /\r\nauthorization: ***\r\nHost: h"},
        {"Proxy-Authorization:Digest x", "Proxy-Authorization: ***"},
        {"Authorization:", "Authorization: ***"},
    };
    for (const auto& one : cases)
        EXPECT_EQ(MaskSecrets(one.line), one.masked);
}

TEST(Secrets, ThatTurnUpByChanceAreMaskedBehindThePasswordsNameOnly) {
    for (const char* secret : {"", "1", "ab", "12345", "7654321", "87654321", "pin4", "a/b", "l@ng/:pw"})
        AddSecret(secret);
    const struct {
        const char* line;
        const char* masked;
    } cases[] = {
        {"input 1 of cab, page=12345", "input 1 of cab, page=12345"},
        {"page=7654321 of 87654321, spin4", "page=7654321 of ***, s***"},
        {"bypass12345", "bypass12345"},
        {"password 12345", "password ***"},
        {"PASS=1&x=1", "PASS=***&x=1"},
        {"passwd: \"ab\", pwd=abc", "passwd: \"***\", pwd=abc"},
        {"URL[rtsp://u:a/b@h/x]", "URL[rtsp://***@h/x]"},
        {"URL[rtsp://u:l@ng/:pw@h/x]", "URL[rtsp://***@h/x]"},
    };
    for (const auto& one : cases)
        EXPECT_EQ(MaskSecrets(one.line), one.masked);
}

TEST(Log, ShowsTheLinesOfItsLevelMaskedAndEachOnOneLine) {
    CDeviceContext device("10.0.0.1:8080", CAuthentication("admin", "can4ry"), nullptr);
    device.setAuthentication(CAuthentication("admin", "can4ry2"));
    const std::string shown = CapturedStderr([&] {
        SetLogLevel(LogDetail);
        device.log(LogDetail, "first");
        SetLogLevel(LogNotice);
        device.log(LogDetail, "too low");
        device.log(LogNotice, "%s: %d {} can4ry\nforged\x7F\xC2\x9B can4ry2", "text", 7);
        CHandlerContext(TestModels()).getLog()(LogFailure, "%s", std::string(5000, 'x').c_str());
        SetLogLevel(LogFailure);
        device.log(LogNotice, "too low by now");
    });
    EXPECT_THAT(shown,
                HasSubstr(" notice 10.0.0.1:8080: text: 7 {} *** forged\xEF\xBF\xBD\xEF\xBF\xBD ***\n"));
    EXPECT_THAT(shown, HasSubstr(" failure " + std::string(5000, 'x') + "\n"));
    EXPECT_THAT(shown, Not(HasSubstr("too low")));
    EXPECT_THAT(shown, HasSubstr(" detail 10.0.0.1:8080: first\n"));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 3);
}

TEST(Log, OfGStreamerIsMaskedToo) {
    AddSecret("can4ry");
    vorn_gst::v1_0::CGstContext::Get();
    gst_debug_set_default_threshold(GST_LEVEL_WARNING);
    const std::string shown = CapturedStderr([] { GST_WARNING("the word is can4ry"); });
    EXPECT_THAT(shown, HasSubstr("the word is ***\n"));
    EXPECT_THAT(shown, Not(HasSubstr("can4ry")));
}

TEST(Trace, IsOneJsonLineWithNothingSecret) {
    AddSecret("can4ry\"quoted");
    SHttpExchange exchange;
    exchange.address = "10.0.0.1";
    exchange.method = "POST";
    exchange.path = "/cgi?a=\"\xFF\"&key=can4ry\"quoted";
    exchange.body = "line\nline";
    exchange.milliseconds = 1.23456;
    const std::string shown = CapturedStderr([&] {
        ReportExchange(exchange); // not yet asked for
        SetTrace(true);
        ReportExchange(exchange);
        exchange.rounds = {{401, 1}, {200, 2.5}}; // each of which went over the wire
        ReportExchange(exchange);
        SetTrace(false);
        ReportExchange(exchange);
    });
    const std::string request =
        "{\"method\":\"POST\",\"path\":\"/cgi?a=\\\"\xEF\xBF\xBD\\\"&key=***\",\"body\":\"line\\nline\",";
    EXPECT_EQ(shown, request + "\"status\":0,\"ms\":1.235}\n" + request + "\"status\":401,\"ms\":1.0}\n" +
                         request + "\"status\":200,\"ms\":2.5}\n");
}

TEST(HostAssert, EndsTheProcessWithTheSourceAndLine) {
    device_handler::v1_0::HostAssert(true, "fine", 1);
    EXPECT_DEATH(device_handler::v1_0::HostAssert(false, "panasonicHandler", 250),
                 "assertion failed: panasonicHandler:250");
}

} // namespace
} // namespace corvane::tests
