/*
 * Feeds input, output and analytics states straight into an event sink, without a camera, and
 * counts what reaches the host. The sink remembers the last state of each source, which is why the
 * order of reports matters and why some tests reset it.
 */
#include "device/DeviceFixture.h"
#include "device/IpPluginEventSink.h"
#include "plugin/host/HostAddress.h"

namespace {

class EventSink : public test::DeviceFixture {
protected:
    // Bound to the device the fixture starts with, so a test here must not replace device_.
    KORVELPI::CIpPluginEventSink sink_{*device_};
};

TEST_F(EventSink, ARepeatedStateReachesTheHostOnce) {
    // Numbers start at 1 here and at 0 for the host. The first false is reported because nothing
    // was known before; after that only changes count. 0 and 33 lie outside 1 to 32 and raise
    // nothing, which leaves 3 + 1 = 4 events.
    for (const bool active : {false, false, true, true, false}) sink_.OnInputState(1, active);
    for (const bool active : {true, true}) sink_.OnOutputState(32, active);
    for (const std::uint32_t number : {0, 33}) sink_.OnInputState(number, true);

    EXPECT_EQ(EventValues("Trigger/Input[Number=0]", "Alarm"), "0 1 0");
    EXPECT_EQ(EventValues("Trigger/Output[Number=31]", "Alarm"), "1");
    EXPECT_EQ(host_.Events().size(), 4U);
    EXPECT_EQ(sink_.GetInputState(1), false);
    EXPECT_EQ(sink_.GetInputState(2), std::nullopt);
    EXPECT_EQ(sink_.GetInputState(33), std::nullopt);
}

TEST_F(EventSink, StatesAreForgottenOnlyWhenAConnectedStreamIsLost) {
    device_->SelectBank(1);
    // Returns the running total, so an unchanged number means that both states were still
    // remembered.
    const auto report = [this] {
        sink_.OnInputState(1, true);
        sink_.OnAnalyticEvent(KORVELPI::IEventSink::kNoChannel, "MotionDetection", true);
        return host_.Events().size();
    };
    EXPECT_EQ(report(), 2U);
    sink_.ResetStates();
    EXPECT_EQ(report(), 2U);

    sink_.SetConnected(1, 1);
    sink_.ResetStates();
    EXPECT_EQ(report(), 4U);
    EXPECT_EQ(sink_.Statistics().disconnects, 1U);
}

TEST_F(EventSink, OnlyTheChannelsOfTheDevicesBankRaiseEvents) {
    Configure(R"(ipAddress="cam#bank=2")", R"(<Codec><Encoder><Channel Number="1" Enabled="1"/></Encoder></Codec>)");
    device_->ApplyAnalyticsState({{.Name = "Line",
                                   .HostObjectId = HostAddress::Make(2, 3, 4).word,
                                   .InputId = HostAddress::Make(kNumber, 1).word}},
                                 nullptr);
    // Drops what the configuration itself has raised, so that only the reports below are counted.
    host_.Clear();

    // Bank 2 begins at source 4, so 5 is its input 1, the one enabled above. 1 and 9 hold the same
    // place in other banks, and 6 would be input 2.
    for (const int source : {1, 9, 6, -1, -3}) {
        sink_.OnAnalyticEvent(source, "MotionDetection", true);
        sink_.OnAnalyticEvent(source, "Line", true);
    }
    sink_.OnAnalyticEvent(5, "NoSuchRule", true);
    EXPECT_THAT(host_.Events(), testing::IsEmpty());

    for (const char* name : {"MotionDetection", "Line", "MotionDetection", "Line"}) {
        // The second round repeats known states, so four reports make two events.
        sink_.OnAnalyticEvent(5, name, true);
    }
    ASSERT_EQ(host_.Events().size(), 2U);
    EXPECT_THAT(host_.Events()[0], testing::HasSubstr("Motion"));
    EXPECT_EQ(sim::Element::Parse(host_.Events()[1]).Find("Analytics/Device[Number=2]/Input[Number=3]/Rule")["ID"],
              "4");
}

TEST_F(EventSink, OutsideTextIsNeverAFormat) {
    sink_.Log(LogLevel::Warning, "100%s%n");
    EXPECT_EQ(host_.CountLogs("100%s%n"), 1);
}

}  // namespace
