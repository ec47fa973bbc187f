/*
 * Checks that the driver gets its video back after the camera fails in some way, and that it does
 * so without needless requests. The tests make a simulated camera vanish, answer wrongly or leave
 * a connection hanging, then move the recorder's clock on and look at frames, host events, logs
 * and the number of requests. Request counts tell a cheap retry from a new discovery, which shows
 * as another deviceinfo request. The parameterized tests fall into two kinds: a fault that strikes
 * once must be followed by a retry, while an oddly written number in every reply must not cause
 * one.
 */
#include <fmt/core.h>
#include <gmock/gmock.h>

#include "e2e/Cameras.h"
#include "support/ScriptedSockets.h"

namespace {

using namespace std::chrono_literals;
using sim::Fault;
using test::WaitForVideo;
using test::WaitUntil;

class Recovery : public test::OneCamera {
protected:
    // Set in the constructor so that the host has it before a test configures its device.
    Recovery() { recorder_.Host().Configure(sim::GlobalsConfiguration(R"(SecondsPerConnect="20")")); }

    /// With no word from the host, only time passing.
    [[nodiscard]] bool VideoReturns() {
        // Frames from before the failure would satisfy the count at once, so they are dropped
        // first.
        recorder_.Clear();
        return recorder_.AdvanceUntil([&] { return recorder_.CountFrames(EHostRecordKind::Video, kVideo) > 0; }, 60s) &&
               WaitForVideo(recorder_, kVideo);
    }

    /// What the host was last told of the stream.
    std::string Connected() const {
        // Without an event the result is empty, which equals neither "0" nor "1", so a comparison
        // with either state fails.
        const auto events = recorder_.Events("Devices/Device/Codec/Encoder/Channel");
        return events.empty() ? "" : events.back()["Connected"];
    }
};

TEST_F(Recovery, ACameraThatRebootsComesBackWithItsEvents) {
    ASSERT_TRUE(Start());
    // The second absence is so long that the driver gives up on the stream and looks for the camera anew.
    for (const std::chrono::seconds absence : {5s, 400s}) {
        SCOPED_TRACE(absence.count());
        camera_->Stop();
        ASSERT_TRUE(WaitUntil([&] { return Connected() == "0"; }));
        // Time passes in steps of 5 seconds, one for the short absence and 80 for the long one.
        for (auto passed = 0s; passed < absence; passed += 5s) recorder_.Advance(5s);

        camera_->Start();
        ASSERT_TRUE(VideoReturns());
        EXPECT_EQ(Connected(), "1");

        // Motion is switched on in the first round and off in the second, so each round expects a
        // state that differs from the one before.
        const bool motion = absence == 5s;
        camera_->SetMotion(motion);
        const auto reported = [&] {
            const auto events = recorder_.Events("Devices/Device/Video/Input[Context=0]");
            return !events.empty() && events.back().Number("Motion") == motion;
        };
        EXPECT_TRUE(recorder_.AdvanceUntil(reported, 90s));
    }
}

TEST_F(Recovery, AFailedReadBackDoesNotLeaveAChangedStreamClosed) {
    ASSERT_TRUE(Start());
    camera_->Http().ClearLog();
    // Only the first read fails, and the fault has to be in place before the change below sets off
    // that read.
    camera_->Http().Fail("videoprofile&action=view", Fault::Status(500), 1);
    ConfigureChannel(0, R"(Width="320" Height="240")");
    ASSERT_TRUE(WaitForRequests("videoprofile&action=view"));

    EXPECT_TRUE(VideoReturns());
    EXPECT_EQ(Channel(0)["Width"], "320");
    // No new discovery was needed: the stream came back, with its new width, from what was already
    // known of the camera.
    EXPECT_EQ(camera_->Http().Count("deviceinfo"), 0U);
}

TEST_F(Recovery, ADeviceWithoutCodecsIsAskedAgainButKeepsItsEventStream) {
    // No count is given, so the refusal holds for every request and the device never gets its
    // codecs.
    camera_.emplace().Http().Fail("videocodecinfo", Fault::Answer({.body = "NG\r\n"}));
    recorder_.Configure(test::DeviceElement(1, *camera_));
    ASSERT_TRUE(WaitUntil([&] { return camera_->StatusStream().Clients() == 1; }));
    EXPECT_TRUE(recorder_.AdvanceUntil([&] { return camera_->Http().Count("videocodecinfo") >= 3; }, 50s));
    // Three or more codec requests, but one opening: the retries leave the event stream as it is.
    EXPECT_EQ(camera_->StatusStream().Opened(), 1U);
}

TEST_F(Recovery, AMinuteOfASilentTunnelPortRetriesTheStreamAndRediscoversTheDeviceAtMostOnce) {
    // It takes each connection and never answers: an HTTPS tunnel's handshake that never completes.
    const test::ScriptedListener silent;
    std::vector<test::ScriptedConnection> tries;
    // Takes in all waiting connections, then tells whether one is still open. Received() is called
    // for its effect alone, before Ended() is asked. Ended connections stay in tries, so its size
    // counts the attempts.
    const auto trying = [&] {
        while (auto connection = silent.Accept()) tries.push_back(std::move(*connection));
        return std::ranges::any_of(tries,
                                   [](auto& connection) { return (connection.Received(), !connection.Ended()); });
    };
    camera_.emplace().MakeClips();
    const std::string tunnel = fmt::format("#tunnelport={}", silent.Port());
    recorder_.Configure(test::DeviceElement(1, *camera_, {.httpConfig = 3, .options = tunnel}));
    ASSERT_TRUE(WaitUntil(trying));
    // Taken once the first try is under way, so that the discovery leading up to it is not counted
    // below.
    const std::size_t discoveries = camera_->Http().Count("deviceinfo");

    // libcurl gives up on a handshake after its own seconds, which only real time brings; between tries the
    // driver's clock moves on, in steps too short for the stream to seem silent.
    const auto start = recorder_.Now();
    while (recorder_.Now() - start < 60s) {
        // While a try is open the recorder's clock stands still and only real time is spent; it
        // moves on by 2 seconds when no new try shows up within 50 ms.
        if (trying()) {
            ASSERT_TRUE(WaitUntil([&] { return !trying(); }));
        } else if (!WaitUntil(trying, 50ms)) {
            recorder_.Advance(2s);
        }
    }
    EXPECT_LE(camera_->Http().Count("deviceinfo") - discoveries, 1U);
    EXPECT_GE(tries.size(), 2U);
    EXPECT_GE(recorder_.CountLogs("Transport error 3028 - "), 1);
}

struct Mishap {
    // Becomes the end of the test's name through PrintTo, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    // Part of a request's address, used to place the fault as well as to count the requests.
    const char* request;
    Fault fault;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as Mishap.
void PrintTo(const Mishap& mishap, std::ostream* out) {
    *out << mishap.name;
}

class OneFailure : public Recovery, public testing::WithParamInterface<Mishap> {};

INSTANTIATE_TEST_SUITE_P(Recovery, OneFailure,
                         testing::Values(Mishap{"CapabilitiesFail", "attributes.cgi", Fault::Status(500)},
                                         Mishap{"CapabilitiesAreNonsense", "attributes.cgi", Fault::Nonsense()},
                                         Mishap{"CodecsFail", "videocodecinfo", Fault::Status(503)},
                                         Mishap{"CodecsAreCutShort", "videocodecinfo", Fault::CutShort()},
                                         Mishap{"CodecsAreRefused", "videocodecinfo",
                                                Fault::Answer({.body = "NG\r\nBusy\r\n"})},
                                         Mishap{"CodecsAreNonsense", "videocodecinfo", Fault::Nonsense()},
                                         Mishap{"ProfilesFail", "videoprofile&", Fault::Status(500)},
                                         Mishap{"ProfilesAreNonsense", "videoprofile&", Fault::Nonsense()},
                                         Mishap{"AddressFails", "streamuri", Fault::Status(500)},
                                         Mishap{"AddressIsNonsense", "streamuri", Fault::Nonsense()}),
                         testing::PrintToStringParamName());

TEST_P(OneFailure, OnlyDelaysTheVideo) {
    // A profile with audio has the address asked for twice, which would hide the failure.
    camera_.emplace(sim::CameraOptions{.audio = std::nullopt}).MakeClips();
    camera_->Http().Fail(GetParam().request, GetParam().fault, 1);
    recorder_.Configure(test::DeviceElement(1, *camera_));
    // The failing request must have been made before VideoReturns clears the recorder, or the
    // video could be judged too early.
    ASSERT_TRUE(WaitForRequests(GetParam().request));

    EXPECT_TRUE(VideoReturns());
    // The failed request and at least one retry, which shows that the fault did lie in the
    // driver's way.
    EXPECT_GE(camera_->Http().Count(GetParam().request), 2U);
}

/// A number that a camera writes otherwise than as a whole number, in every reply.
struct OddNumber {
    const char* name;
    const char* request;
    // The text to be replaced, so it has to match the camera's reply to the letter, quotes and
    // brackets included.
    const char* part;
    const char* replacement;
};

void PrintTo(const OddNumber& odd, std::ostream* out) {
    *out << odd.name;
}

class OddNumbers : public Recovery, public testing::WithParamInterface<OddNumber> {};

INSTANTIATE_TEST_SUITE_P(
    Recovery, OddNumbers,
    testing::Values(
        OddNumber{"DecimalRange", "attributes.cgi", R"(<int min="1" max="15"/>)", R"(<int min="1.0" max="15.0"/>)"},
        OddNumber{"DecimalPresets", "attributes.cgi", R"("MaxPreset" value="255")", R"("MaxPreset" value="255.0")"},
        OddNumber{"DecimalRotation", "attributes.cgi", R"(<entry value="90"/>)", R"(<entry value="90.0"/>)"},
        OddNumber{"DecimalObjectSize", "attributes.cgi", "(min=24,", "(min=24.0,"},
        OddNumber{"BitRateWithUnit", "videocodecinfo", "MaxCBRTargetBitrate=8192", "MaxCBRTargetBitrate=4096k"},
        OddNumber{"DecimalFrameRate", "videocodecinfo", "MaxFPS=30000", "MaxFPS=30000.0"},
        OddNumber{"DecimalProfileFrameRate", "videoprofile&action=view", "FrameRate=30", "FrameRate=30.0"},
        OddNumber{"ProfileBitRateWithUnit", "videoprofile&action=view", "Bitrate=2048", "Bitrate=2048k"}),
    testing::PrintToStringParamName());

TEST_P(OddNumbers, CountAsAbsentAndTheFirstConnectionStreams) {
    camera_.emplace(sim::CameraOptions{.audio = std::nullopt, .ptz = true}).MakeClips();
    // Unlike the single failures above, this has no count and holds for every reply, so a retry
    // could not help.
    camera_->Http().Fail(GetParam().request, Fault::Rewrite(GetParam().part, GetParam().replacement));
    recorder_.Configure(test::DeviceElement(1, *camera_));

    ASSERT_TRUE(WaitForVideo(recorder_, kVideo));
    // Exactly one request each: the driver accepted the reply as it was and neither asked again
    // nor started over.
    EXPECT_EQ(camera_->Http().Count(GetParam().request), 1U);
    EXPECT_EQ(camera_->Http().Count("deviceinfo"), 1U);
    EXPECT_EQ(recorder_.CountLogs("bad lexical cast"), 0);
}

}  // namespace
