// What another player finds in a recorded file, and hears of the simulated camera itself.

#include "tests/support/scripted_rtsp.h"
#include "tests/vornhost/recorded_packets.h"
#include "tests/vornhost/vornhost_support.h"

namespace corvane::vornhost_test {
namespace {

using Words = std::vector<std::string>;

json Record(const std::string& address, const std::string& rtspPort, const std::string& file, Words more) {
    more.insert(more.begin(),
                {"--json", "--timeout", "60", "--rtsp-port", rtspPort, "record", address, "--output", file});
    const SRun run = Vornhost(more);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
}

TEST(RecordedFile, TheFramesKeepTheTimesAtWhichTheCameraTookThem) {
    const CTemporaryFolder folder;
    const std::string file = folder.file("video.mkv");
    const struct {
        const char* stream;
        json settings;
        int perSecond;
    } cases[] = {
        {"0,h264,0", {{"H264SIZE", "320"}, {"H264NRFRAMERATE", "30"}}, 30},
        {"0,mpeg4,0", {{"STREAMMODE", "0"}, {"NRFRAMERATE", "15"}}, 15},
        {"0,mjpeg,0", {{"LIVEINT", "5"}}, 5},
    };
    for (const auto& test : cases) {
        const CCamsim camsim({"--model", "F320", "--rtsp-port", "0"});
        camsim.patch("/cameras/0/settings", test.settings);
        const json told =
            Record(camsim.address(), camsim.rtspPort(), file, {"--stream", test.stream, "--seconds", "2"});
        EXPECT_EQ(told.at("frames"), 2 * test.perSecond) << test.stream;
        EXPECT_EQ(told.at("seconds"), 2) << test.stream;
        EXPECT_EQ(TimesIn(file, "video"), RegularTimes(2 * test.perSecond, test.perSecond)) << test.stream;
    }
}

// Two frames of MPEG-4 without a picture; a player sees their kind.
std::string TwoFrames(bool isKey) {
    const std::string start("\0\0\1\xB6", 4);
    return start + (isKey ? "\x10" : "\x50") + "first" + start + "\x50" + "second";
}

// A camera begins with what it has kept, faster than it is shown, and puts frames together that it took so.
TEST(RecordedFile, ItHoldsTheStreamFromTheFirstKeyFrameOnHoweverThatComes) {
    constexpr int PerSecond = 10;
    std::string packets;
    for (unsigned number = 0; number < 4 * PerSecond; ++number)
        packets += tests::RtpPacket(96, number, number * (90000 / PerSecond), TwoFrames(number == 3));
    const tests::CScriptedServer streams(tests::RtspCamera(
        {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=fmtp:96 profile-level-id=1;"
         "config=000001b001000001b58913000001000000012000c48d8ffffd0a041e1463\r\n",
         packets}));
    const CCamsim camsim({"--model", "F320", "--rtsp-port", "0"});
    camsim.patch("/cameras/0/settings", {{"STREAMMODE", "0"}, {"MPEGSIZE", "320"}});
    const CTemporaryFolder folder;
    const std::string file = folder.file("video.mkv");
    const json told =
        Record(camsim.address(), streams.port(), file, {"--stream", "0,mpeg4,0", "--seconds", "2"});
    std::vector<int> expected;
    for (const int time : RegularTimes(2 * PerSecond, PerSecond))
        expected.insert(expected.end(), 2, time);
    EXPECT_EQ(TimesIn(file, "video"), expected);
    EXPECT_EQ(told.at("frames"), expected.size());
}

// What share of the sound's energy is at the simulated camera's tone, of 16-bit samples, where it is loud:
// the tone is a beep each second.
double Purity(const std::string& samples) {
    constexpr int Window = 100; // whole periods of the tone
    constexpr double Step = 2 * M_PI * 1760 / 8000;
    const auto* const sample = reinterpret_cast<const std::int16_t*>(samples.data());
    std::vector<std::pair<double, double>> windows; // the energy of all, and of the tone
    for (std::size_t at = 0; at + Window <= samples.size() / 2; at += Window / 4) {
        double all = 0;
        double cosine = 0;
        double sine = 0;
        for (int i = 0; i < Window; ++i) {
            const double value = sample[at + i];
            all += value * value;
            cosine += value * std::cos(Step * i);
            sine += value * std::sin(Step * i);
        }
        windows.emplace_back(all, 2 * (cosine * cosine + sine * sine) / Window);
    }
    const double loudest = windows.empty() ? 0 : std::max_element(windows.begin(), windows.end())->first;
    double all = 0;
    double tone = 0;
    for (const auto& [energy, ofTone] : windows)
        if (energy >= loudest / 2) {
            all += energy;
            tone += ofTone;
        }
    return all > 0 ? tone / all : 0;
}

TEST(RecordedFile, APlayerHearsTheToneOfTheCameraInTheFileAndFromTheCameraItself) {
    constexpr double Least = 0.9;
    const CTemporaryFolder folder;
    const std::string file = folder.file("both.mkv");
    const std::string samples = " -vn -f s16le -";
    for (const char* rate : {"32", "16"}) {
        const CCamsim camsim({"--rtsp-port", "0"});
        camsim.patch("/cameras/0/settings",
                     {{"AUDIOBITRATE", rate}, {"H264SIZE", "320"}, {"H264NRFRAMERATE", "10"}});
        const std::string player =
            "ffmpeg -v error -rtsp_transport tcp -t 3 -i rtsp://admin:12345@127.0.0.1:" + camsim.rtspPort() +
            "/MediaInput/h264" + samples;
        EXPECT_GT(Purity(OutputOf(player)), Least) << rate;

        json models = json::parse(std::ifstream(MODELS_FILE));
        for (json& model : models["models"])
            if (model.count("audio"))
                model["audio"]["bitRates"] = {{"0", rate}};
        Record(camsim.address(), camsim.rtspPort(), file,
               {"--models", folder.file("models.json", models.dump()), "--stream", "0,h264,0", "--audio",
                "--seconds", "3"});
        EXPECT_GT(Purity(OutputOf("ffmpeg -v error -i " + file + samples)), Least) << rate;
        EXPECT_GT(Purity(OutputOf("gst-launch-1.0 -q filesrc location=" + file +
                                  " ! matroskademux ! audio/x-adpcm ! decodebin ! audioconvert"
                                  " ! audio/x-raw,format=S16LE ! fdsink")),
                  Least)
            << rate;
    }
}

} // namespace
} // namespace corvane::vornhost_test
