/*
 * Drives the simulated camera's event stream and alarm outputs and compares what the host hears,
 * as short texts, with what it should hear. The fixture turns the recorder's event documents into
 * a list and clears the recorder after each match, so each expectation covers just the events
 * since the one before. A test therefore first waits for the states that open a stream and drops
 * them. After that it changes the camera or pushes raw bytes, and most expectations are exact, so
 * a repeated or stray event fails them.
 */
#include "e2e/api2/SecondGeneration.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using sim::EventStream;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

class CameraEvents : public SecondGeneration {
protected:
    /// Waits for the report of every state with which a stream begins, and forgets them.
    void SkipIdleStates(const char* last) {
        // The name must be that of the state reported last; a later one would slip into the test's
        // next expectation.
        ExpectSoon([&] { return Heard(); }, testing::Contains(last));
        recorder_.Clear();
    }

    /// The host's motion, input and output events in their order, each with its number and state: "input 0=1".
    std::vector<std::string> Heard() const {
        std::vector<std::string> heard;
        // The list is built afresh from the recorder at each poll, so it grows until something
        // clears the recorder.
        for (const sim::Element& device : recorder_.Events("Devices/Device[Number=1]")) {
            const auto note = [&](const char* kind, const char* path, const char* state) {
                const sim::Element event = device.Find(path);
                // A document that names an input without this state is no event of this kind and
                // adds nothing.
                if (event.Has(state)) heard.push_back(fmt::format("{} {}={}", kind, event["Number"], event[state]));
            };
            note("motion", "Video/Input", "Motion");
            note("input", "Trigger/Input", "Alarm");
            note("output", "Trigger/Output", "Alarm");
        }
        return heard;
    }

    template <typename Matcher>
    void ExpectHeard(const Matcher& events) {
        // Polls until the whole list matches, then starts a new one. With an exact matcher an
        // event too many is never forgiven, as the list does not shrink between polls.
        ExpectSoon([&] { return Heard(); }, events);
        recorder_.Clear();
    }
};

TEST_F(CameraEvents, EachChangeIsHeardOnceHoweverTheBytesAreSplit) {
    ASSERT_TRUE(Connect({.callButton = true, .alarmInputs = 2}));
    SkipIdleStates("input 31=0");

    // The camera counts its alarm inputs from 1 and the host from 0, so AlarmInput.2 is input 1.
    // The call button and the two sensors take the fixed numbers 29 to 31.
    const std::pair<const char*, const char*> sources[] = {{"Channel.0.MotionDetection", "motion 0"},
                                                           {"AlarmInput.2", "input 1"},
                                                           {"Channel.0.CallRequest", "input 29"},
                                                           {"Channel.0.ProximitySensor", "input 30"},
                                                           {"Channel.0.TamperingSwitch", "input 31"}};
    std::string bytes;
    std::vector<std::string> changes;
    // Ending with False brings every source back to idle, so that the same bytes cause the same
    // ten changes for the next piece size.
    for (const bool active : {true, false}) {
        for (const auto& [key, event] : sources) {
            const std::string part = EventStream::FormatPart(fmt::format("{}={}\r\n", key, active ? "True" : "False"));
            // Each part is sent twice but noted once, since a repeated state is no change.
            bytes += part + part;
            changes.push_back(fmt::format("{}={:d}", event, active));
        }
    }
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{101}, EventStream::kWhole}) {
        SCOPED_TRACE(piece);
        camera_->StatusStream().PushBytes(bytes, piece);
        ExpectHeard(ElementsAreArray(changes));
    }
}

TEST_F(CameraEvents, AfterADropTheHostHearsWhatItMissedAndNothingOfTheBrokenPart) {
    ASSERT_TRUE(Connect({.callButton = true}) && WaitForVideo(recorder_, kVideo));
    SkipIdleStates("input 31=0");
    camera_->SetMotion(true);
    ExpectHeard(ElementsAre("motion 0=1"));

    const std::string part = EventStream::FormatPart("Channel.0.TamperingSwitch=True\r\n");
    // Holds back just the closing boundary line. The part looks complete but is not yet ended, so
    // its alarm must not be reported.
    camera_->StatusStream().PushBytes(part.substr(0, part.size() - EventStream::kBoundaryLine.size()));
    camera_->StatusStream().Drop();
    // The log line shows that the driver has noticed the drop, so the next two changes fall into
    // the gap.
    ASSERT_TRUE(WaitUntil([&] { return recorder_.CountLogs("in the metadata stream") > 0; }));
    camera_->SetMotion(false);
    camera_->SetAlarmInput(1, true);
    ASSERT_TRUE(StreamFor(recorder_, 16s, {kVideo}));
    // The new stream reports the motion's end and the alarm that were missed. Input 31 is 0, so
    // the broken part left no trace.
    ExpectHeard(ElementsAre("motion 0=0", "input 0=1", "input 29=0", "input 30=0", "input 31=0"));

    // Repeats every state first; just the two that really change afterwards may be heard.
    camera_->RepeatEvents();
    camera_->SetEvents({{"Channel.0.CallRequest", "True"}, {"Channel.0.TamperingSwitch", "True"}});
    ExpectHeard(ElementsAre("input 29=1", "input 31=1"));
    // The first stream and one reconnection.
    EXPECT_EQ(camera_->StatusStream().Opened(), 2U);
}

TEST_F(CameraEvents, TheSecondBankHearsOnlyTheMotionOfItsOwnChannels) {
    ASSERT_TRUE(Connect({.channels = 8}, kSecondBank));
    ConfigureChannel(0, R"(Enabled="1")", 2);
    // Channel 4 of the camera is input 0 of the second bank. The active motion also serves as the
    // mark that the first states have arrived.
    camera_->SetMotion(true, 4);
    SkipIdleStates("motion 0=1");

    // Channel 2 and the alarm input are not the second bank's. They change before the two expected
    // events, so if they were passed on they would stand ahead of them in the list.
    camera_->SetMotion(true, 2);
    camera_->SetAlarmInput(1, true);
    camera_->SetMotion(false, 4);
    camera_->SetMotion(true, 6);
    ExpectHeard(ElementsAre("motion 0=0", "motion 2=1"));
}

TEST_F(CameraEvents, InputsThatOnlyARepeatedViewCountsReachTheHost) {
    constexpr std::string_view kView = "alarminput&action=view";
    for (const sim::Fault& fault : {sim::Fault::Status(500), sim::Fault::Close()}) {
        camera_.emplace(sim::CameraOptions{.alarmInputs = 2});
        // The first view of the alarm inputs fails, once with an error status and once with a
        // closed connection, so their number is known only after a second request.
        camera_->Http().Fail(std::string(kView), fault, 1);
        ASSERT_TRUE(Rejoin());
        ASSERT_TRUE(recorder_.AdvanceUntil([&] { return camera_->Http().Count(kView) >= 2; }, 60s));
        // An event for input 1 can be expected only once the status lists that input.
        ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(recorder_.Device(1).Find("Trigger/Input[Number=1]")); }));
        recorder_.Clear();

        camera_->SetAlarmInput(2, true);
        // States from the new connection may still be mixed in here. They are cleared with the
        // match, so the release below has to come alone.
        ExpectHeard(testing::Contains("input 1=1"));
        camera_->SetAlarmInput(2, false);
        ExpectHeard(ElementsAre("input 1=0"));
    }
}

TEST_F(CameraEvents, ACameraWithTheApplicationIsAskedForItsSchema) {
    ASSERT_TRUE(Connect({.analytics = {.application = true}}));
    EXPECT_THAT(camera_->Http().Targets("action=monitor"),
                ElementsAre(Cgi("eventstatus", "eventstatus", "monitor&SchemaBased=True")));
}

TEST_F(CameraEvents, AnOutputIsReleasedOnceAfterTheLaterOfTwoHolds) {
    const auto request = [](int output, const char* state) {
        return Cgi("io", "alarmoutput", fmt::format("control&AlarmOutput.{}.State={}", output, state));
    };
    // The end of a hold is an absolute time on the recorder's clock, not a duration.
    const auto command = [&](int action, int alarm, std::chrono::seconds end) {
        Command(
            fmt::format(R"(<Trigger><Output Number="1" Action="{}" Alarm="{}" Time="{}" Milliseconds="0"/></Trigger>)",
                        action, alarm, std::chrono::system_clock::to_time_t(recorder_.Now() + end)));
    };
    ASSERT_TRUE(Connect({.alarmOutputs = 2}) && WaitForVideo(recorder_, kVideo));
    // On connecting, both outputs are switched off, whatever state they were in.
    ExpectSoon([&] { return camera_->Http().Targets("alarmoutput&action=control"); },
               ElementsAre(request(1, "Off"), request(2, "Off")));
    EXPECT_THAT(Heard(), testing::IsSupersetOf({"output 0=0", "output 1=0"}));
    SkipIdleStates("input 0=0");
    TakeChanges();

    // Two different actions hold the same output. The host's output 1 is the camera's output 2,
    // and each hold sends its own request.
    command(7, 1, 0s);
    command(8, 1, 0s);
    EXPECT_THAT(TakeChanges(2), ElementsAre(request(2, "On"), request(2, "On")));
    ExpectHeard(ElementsAre("output 1=1", "output 1=1"));

    // The holds end after 40 and 8 seconds. At 12 seconds the shorter one is over, yet the output
    // must stay on for the other.
    command(7, 0, 40s);
    command(8, 0, 8s);
    ASSERT_TRUE(StreamFor(recorder_, 12s, {kVideo}));
    EXPECT_THAT(Heard(), IsEmpty());
    EXPECT_THAT(TakeChanges(), IsEmpty());

    camera_->RepeatEvents();
    // 12 + 32 = 44 seconds, past the longer hold: one Off for both, and one event.
    ASSERT_TRUE(StreamFor(recorder_, 32s, {kVideo}));
    EXPECT_THAT(TakeChanges(1), ElementsAre(request(2, "Off")));
    ExpectHeard(ElementsAre("output 1=0"));
}

TEST_F(CameraEvents, ADeviceThatIsDisabledAtAnyStepOfTheAnalyticsDiscoveryComesBackWhole) {
    ASSERT_TRUE(Connect({.analytics = {.areasAndLines = true, .sounds = true, .application = true}}));
    for (const char* view : {"msubmenu=apps", "videoanalysis2", "audioanalysis", "ivaarea", "linecrossing"}) {
        SCOPED_TRACE(view);
        // Disables the device while the request of the previous round still hangs. Clearing the
        // faults comes second, so that the discovery is broken off at that step.
        recorder_.Configure(R"(<Device Number="1" Enabled="0"/>)");
        camera_->Http().ClearFaults();
        camera_->Http().Fail(view, sim::Fault::Hang());
        // Emptied before the device is enabled, so that the wait below is met by this round's
        // request and not by an earlier one.
        camera_->Http().ClearLog();
        recorder_.Configure(R"(<Device Number="1" Enabled="1"/>)");
        ASSERT_TRUE(WaitForRequests(view));
    }
    recorder_.Configure(R"(<Device Number="1" Enabled="0"/>)");
    camera_->Http().ClearFaults();
    // Still the stream of the first connection: none of the interrupted attempts got as far as
    // opening one.
    EXPECT_EQ(camera_->StatusStream().Opened(), 1U);

    // Set while the device is disabled, so the host can learn of it only from the states with
    // which the new stream begins.
    camera_->SetMotion(true);
    recorder_.Configure(R"(<Device Number="1" Enabled="1"/>)");
    ExpectSoon([&] { return Heard(); }, testing::Contains("motion 0=1"));
}

}  // namespace
}  // namespace test
