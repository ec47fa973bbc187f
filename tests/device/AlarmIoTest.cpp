#include "device/AlarmIo.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "common/Clock.h"
#include "host/Document.h"
#include "plugin/host/Xml.h"
#include "support/HostCapture.h"

namespace KORVELPI {
namespace {

using namespace std::chrono_literals;

class AlarmIoTest : public testing::Test {
protected:
    static constexpr std::int64_t kStart = 1'700'000'000;

    AlarmIoTest() { Clock::Freeze(WallTime(std::chrono::seconds(kStart))); }
    ~AlarmIoTest() override { Clock::Restore(); }

    static TiXmlElement Trigger(std::string_view children) {
        TiXmlDocument document;
        xml::Parse(document, fmt::format("<Trigger>{}</Trigger>", children));
        return *document.RootElement();
    }
    void Hold(int action, bool alarm, int seconds = 0, int output = 0) {
        alarms_.Command(
            Trigger(fmt::format(R"(<Output Number="{}" Action="{}" Alarm="{:d}" Time="{}" Milliseconds="0"/>)", output,
                                action, alarm, kStart + seconds)),
            "cam");
    }
    void Wait(std::chrono::seconds time) {
        Clock::Advance(time);
        alarms_.ExpireHolds();
    }
    sim::Element Status() const {
        TiXmlElement device("Device");
        alarms_.WriteXml(device);
        return sim::Element::Parse(xml::PrintCompact(device)).Find("Trigger");
    }

    test::HostCapture host_;
    SDeviceCapabilities capabilities_;
    std::string levels_;
    AlarmIo alarms_{1, capabilities_, [this](std::uint32_t, bool level) { levels_ += level ? 'H' : 'L'; }};
};

TEST_F(AlarmIoTest, SpecialInputsFollowThePlainOnesOnce) {
    capabilities_.hasCallRequest = true;
    alarms_.SetInputCount(40, 0);
    alarms_.SetInputCount(40, 0);

    const auto inputs = Status().FindAll("Input");
    ASSERT_EQ(inputs.size(), 34U);
    EXPECT_EQ(inputs[31]["Name"], "Input 32");
    EXPECT_FALSE(inputs[31].Has("TriggerType"));
    EXPECT_EQ(Status().Find("Input[Number=29][TriggerType=30]")["Name"], "Call Button");
    EXPECT_EQ(alarms_.FindInput(29).value().number, 28U);
    EXPECT_FALSE(alarms_.FindInput(32));
}

TEST_F(AlarmIoTest, ACountThatGrowsAddsTheNewRecordsAndKeepsTheOldOnes) {
    alarms_.SetInputCount(2, 0);
    alarms_.SetOutputCount(1, 0);
    alarms_.Configure(Trigger(R"(<Input Number="1" Name="Gate" NormallyClosed="1"/>)"), 0);
    // A view that failed at the connection and answered later, or a camera that was swapped for a larger one.
    alarms_.SetInputCount(4, 0);
    alarms_.SetOutputCount(3, 0);

    EXPECT_EQ(Status().FindAll("Input").size(), 4U);
    EXPECT_EQ(Status().Find("Input[Number=1]")["Name"], "Gate");
    EXPECT_EQ(Status().Find("Input[Number=3]")["Name"], "Input 4");
    EXPECT_EQ(Status().FindAll("Output").size(), 3U);
    EXPECT_EQ(Status().Find("Output[Number=2]")["Name"], "Output 3");
}

TEST_F(AlarmIoTest, TheHostCannotAddRecordsWithoutEnd) {
    for (int number = 0; number < 100; ++number) {
        alarms_.Configure(Trigger(fmt::format(R"(<Input Number="{0}" Name="a" NormallyClosed="0"/>)"
                                              R"(<Output Number="{0}" Name="b" NormallyLow="1"/>)",
                                              number)),
                          0);
    }
    EXPECT_EQ(Status().FindAll("Input").size(), 64U);
    EXPECT_EQ(Status().FindAll("Output").size(), 64U);
}

TEST_F(AlarmIoTest, OnlyTheFirstBankHasAlarms) {
    alarms_.SetInputCount(2, 0);
    alarms_.SetInputCount(2, 1);
    alarms_.SetOutputCount(2, 1);
    alarms_.Configure(
        Trigger(R"(<Input Number="0" Name="a" NormallyClosed="0"/><Output Number="0" Name="b" NormallyLow="1"/>)"), 1);
    EXPECT_TRUE(Status().FindAll("*").empty());
    EXPECT_EQ(Status()["Outputs"], "0");
}

TEST_F(AlarmIoTest, AnOutputIsReleasedAtFirstAndThenAfterItsLastHold) {
    alarms_.SetOutputCount(1, 0);
    Wait(0s);
    Hold(1, true);
    Hold(2, true);
    Hold(3, true, 0, 1);
    Wait(3s);
    Hold(1, false, 5);
    Hold(2, false, 10);
    Wait(6s);
    EXPECT_EQ(levels_, "LHH");

    Wait(1s);
    Wait(1s);
    EXPECT_EQ(levels_, "LHHL");
    ASSERT_EQ(host_.Events().size(), 4U);
    EXPECT_EQ(sim::Element::Parse(host_.Events().back()).Find("Devices/Device/Trigger/Output")["Alarm"], "0");
}

TEST_F(AlarmIoTest, ConfiguringAnActiveOutputDoesNotLoseItsRelease) {
    const TiXmlElement normallyHigh = Trigger(R"(<Output Number="0" Name="Siren" NormallyLow="0"/>)");
    EXPECT_FALSE(alarms_.Configure(normallyHigh, 0));
    alarms_.SetOutputCount(1, 0);
    Wait(0s);
    Hold(1, true);
    EXPECT_TRUE(alarms_.Configure(normallyHigh, 0));
    Hold(1, false, 2);
    Wait(2s);
    EXPECT_EQ(levels_, "LH");
}

}  // namespace
}  // namespace KORVELPI
