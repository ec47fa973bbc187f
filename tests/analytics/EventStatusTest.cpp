/*
 * Checks how a polled status text becomes one state for each enabled event of a channel, both for
 * the camera's own events and for those of the Veltrix application. States reduces the parsed
 * records to a string of letters in the order of the requested events, so one short literal covers
 * a whole case. AppLines builds the application's lines for channel 0.
 */
#include "analytics/EventStatus.h"

#include <gmock/gmock.h>

#include "analytics/Veltrix.h"

namespace KORVELPI::ordex2 {
namespace {

using Names = std::vector<std::string>;

/// One letter for each event of the channel: True, False, "-" for no value, "?" for another.
std::string States(std::uint32_t key, const Names& events, std::string_view text) {
    const EnabledEventsByChannel channels[] = {{.Key = key, .Events = events}};
    std::string letters;
    for (const SEventState& state : ParseEventStatusText(channels, text)) {
        // The enumerator's value indexes the letters, so this depends on EEventState running from
        // 0 to 3 in the order false, true, no value, other.
        letters += "FT-?"[static_cast<int>(state.State)];
    }
    return letters;
}

/// The application's lines for channel 0.
std::string AppLines(const Names& lines) {
    std::string text;
    // The line ending is needed, because a status line without CR LF counts as incomplete and
    // gives no value.
    for (const std::string& line : lines) text += "Channel.0.OpenSDK.Veltrix." + line + "\r\n";
    return text;
}

TEST(EventStatus, ReadsTheFirstWholeLineOfTheChannel) {
    // The first matching line wins, even over a later one that disagrees. A bare LF does not end a
    // line, so the value there runs on into the next text and is neither True nor False. Channel
    // 11 and TamperingSwitch must not match as longer forms of channel 1 and Tampering.
    const std::pair<const char*, const char*> cases[] = {
        {"Channel.1.Tampering=True\r\n", "T"},
        {"Channel.1.Tampering=False\r\nChannel.1.Tampering=True\r\n", "F"},
        {"Channel.1.Tampering=\r\n", "-"},
        {"Channel.1.Tampering=true\r\n", "?"},
        {"Channel.1.Tampering=True", "-"},
        {"Channel.1.Tampering=True\nAlarmInput.1=False\r\n", "?"},
        {"Channel.11.Tampering=True\r\nChannel.1.TamperingSwitch=True\r\n", "-"},
        {"", "-"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(States(1, {"Tampering"}, text), expected) << text;
}

TEST(EventStatus, RecordsFollowTheListNotTheText) {
    const EnabledEventsByChannel channels[] = {{.Key = 5, .Events = {"B", "A"}}, {.Key = 0, .Events = {"A"}}};
    // Expected records follow the channels and events as requested, although the text lists
    // channel 0 first and A before B.
    const std::vector<SEventState> expected{
        {5, "B", EEventState::False}, {5, "A", EEventState::True}, {0, "A", EEventState::False}};
    EXPECT_EQ(ParseEventStatusText(channels, "Channel.0.A=False\r\nChannel.5.A=True\r\nChannel.5.B=False\r\n"),
              expected);
}

TEST(Veltrix, RunsOnlyWhenInstalledAndRunning) {
    EXPECT_TRUE(ParseOpenSdkAppStatus("InstalledApps=1\r\nVeltrix.Status=Running\r\n"));
    // Here a missing line ending is accepted, and so is a reply without InstalledApps. A count of
    // 0 overrules a Running status.
    EXPECT_TRUE(ParseOpenSdkAppStatus("Veltrix.Status=Running"));
    for (const char* body : {"InstalledApps=0\r\nVeltrix.Status=Running\r\n", "Veltrix.Status=Stopped\r\n", ""}) {
        EXPECT_FALSE(ParseOpenSdkAppStatus(body)) << body;
    }
}

TEST(Veltrix, AnAreaRuleRaisesTheEventOfItsNameAndAction) {
    const Names events{"Veltrix.IVA.Door.Entering", "Veltrix.IVA.Door.Exiting", "Veltrix.IVA.Door.AppearDisappear",
                       "Veltrix.IVA.Door.Loitering", "MotionDetection"};
    // The letters stand for the five events above in order. A rule that is read makes the other
    // actions of its name False and not absent. Area 8 is still read but 9 is not, so that case
    // has no values, and MotionDetection is not an application event at all.
    const std::tuple<std::string, std::string, const char*> cases[] = {
        {"1", "Enter", "TFFF-"},     {"3", "Exit", "FTFF-"},  {"8", "Appear/Disappear", "FFTF-"},
        {"2", "Loitering", "FFFT-"}, {"9", "Enter", "-----"},
    };
    for (const auto& [number, action, expected] : cases) {
        const std::string rule = "IvaArea." + number;
        const std::string text = AppLines({rule + ".State=True", rule + ".Action=" + action, rule + ".RuleName=Door"});
        EXPECT_EQ(States(0, events, text), expected) << text;
    }
}

TEST(Veltrix, WhatAUserCallsARuleDoesNotChangeItsKind) {
    const Names events{"Veltrix.ObjectDetection.Vehicle", "Veltrix.IVA.VehicleGate.Entering",
                       "Veltrix.LineCrossing.PRIVATE.Passing", "Veltrix.LineCrossing.Yard.Passing"};
    const std::string text =
        AppLines({"IvaArea.1.State=True", "IvaArea.1.Action=Enter", "IvaArea.1.RuleName=VehicleGate",
                  "LineCrossing.1.State=False", "LineCrossing.1.RuleName=Yard", "LineCrossing.2.State=True",
                  "LineCrossing.2.RuleName=PRIVATE"});
    // VehicleGate contains a class name, yet its rule raises the area event and leaves the object
    // event False. PRIVATE and Yard each keep the state of their own line rule.
    EXPECT_EQ(States(0, events, text), "FTTF");
}

TEST(Veltrix, DetectedClassesShareOneStateAndAKindOfVehicleIsAVehicle) {
    const Names events{"Veltrix.ObjectDetection.Vehicle", "Veltrix.ObjectDetection.Person",
                       "Veltrix.ObjectDetection.Vehicle.Car"};
    // The single State line applies to all listed classes, and Vehicle.Car raises both its own
    // event and the general Vehicle one. With State False, the listed classes are False too. A
    // list of Vehicle alone gives no values, whereas an empty list gives False for all three.
    const std::tuple<std::string, std::string, const char*> cases[] = {
        {"Person", "True", "FTF"},
        {"Person ", "True", "FTF"},
        {"Person Vehicle.Car", "True", "TTT"},
        {"Person Vehicle.Car", "False", "FFF"},
        {"Vehicle", "True", "---"},
        {"", "True", "FFF"},
    };
    for (const auto& [classes, state, expected] : cases) {
        const std::string text =
            AppLines({"ObjectDetection.1.ClassTypes=" + classes, "ObjectDetection.1.State=" + state});
        EXPECT_EQ(States(0, events, text), expected) << text;
    }
}

TEST(Veltrix, AnEmptyClassInTheListIsNoClassAndRaisesNothing) {
    const Names events{"Veltrix.ObjectDetection.Vehicle", "Veltrix.ObjectDetection.Person",
                       "Veltrix.ObjectDetection.Face"};
    // Extra blanks create no class, and "Vehicle." without a kind after the dot does not raise
    // Vehicle. Standing alone it gives no values, but beside Person it leaves Person working.
    const std::pair<std::string, const char*> cases[] = {
        {" Person", "FTF"},         {"Person  Face", "FTT"}, {"Vehicle. Person", "FTF"},
        {"Person Vehicle.", "FTF"}, {"Vehicle.", "---"},     {"  ", "FFF"},
    };
    for (const auto& [classes, expected] : cases) {
        const std::string text = AppLines({"ObjectDetection.1.ClassTypes=" + classes, "ObjectDetection.1.State=True"});
        EXPECT_EQ(States(0, events, text), expected) << '"' << classes << '"';
    }
}

TEST(Veltrix, EachChannelHasItsOwnOverallObjectState) {
    const std::string other = AppLines({"ObjectDetection=True"});
    // The channel's own line beats the one without a channel, even when it comes later. Without
    // its own line, channel 1 takes the general state, but never the True of channel 0, and is
    // then False. The last text names only channel 10, so channel 1 has no value.
    const std::pair<std::string, const char*> cases[] = {
        {other + "Channel.1.OpenSDK.Veltrix.ObjectDetection=False\r\n", "F"},
        {"OpenSDK.Veltrix.ObjectDetection=False\r\nChannel.1.OpenSDK.Veltrix.ObjectDetection=True\r\n", "T"},
        {other + "Channel.1.MotionDetection=True\r\n", "F"},
        {"Channel.1.MotionDetection=True\r\nOpenSDK.Veltrix.ObjectDetection=True\r\n", "T"},
        {"Channel.10.OpenSDK.Veltrix.ObjectDetection=True\r\n", "-"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(States(1, {"Veltrix.ObjectDetection"}, text), expected) << text;
    }
}

}  // namespace
}  // namespace KORVELPI::ordex2
