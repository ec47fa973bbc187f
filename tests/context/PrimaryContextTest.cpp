/*
 * Checks what a primary context sends to the camera for pan, tilt and zoom, picture settings and
 * motion windows, and how object metadata travels on to the host. Movement commands are merely
 * noted when they arrive; FillFdSets sends them, and also steps the preset tour and the alarm
 * presets, judging by the clock. Picture and motion changes go out at once when applied live,
 * followed by requests that read the result back. Metadata enters through the session's packet
 * entry and comes out as analytics records of host_.
 */
#include "analytics/rules/AnalyticRules.h"
#include "context/ContextFixture.h"
#include "plugin/host/HostAddress.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class PrimaryContext : public ContextFixture {
protected:
    void Command(int code, int value) {
        Primary().OnPtzCommand(static_cast<EPtzOpcode>(code), value);
        Primary().NotePtzCommand(static_cast<EPtzOpcode>(code), value);
    }
    /// What is sent when the time has passed, in enough passes to step over every empty tour position.
    Texts After(std::chrono::seconds time) {
        loop_.Advance(time);
        // The clock stands still during these passes, so they skip empty positions without using
        // up the dwell time of a filled one.
        for (int pass = 0; pass < KORVELPI::CPtzState::kTourLength; ++pass) Primary().FillFdSets(unused_, Now());
        return Sent();
    }
    static KORVELPI::SteadyTime Now() { return KORVELPI::Clock::Steady(); }

    KORVELPI::DescriptorSet unused_;
};

TEST_F(PrimaryContext, SendsTheLatestSpeedsWhenTheQueueIsIdle) {
    // While the queue is busy the commands collapse into one state, so a single move goes out
    // afterwards.
    device_.busy = true;
    // A later command replaces an earlier one on the same axis: 34 with 9 gives way to 33 with 2.
    // The speed is the value plus one, signed by the code, so 33 with 2 gives -3, 53 with 4 gives
    // 5 and 17 with 0 gives 1.
    for (const auto& [code, value] : {std::pair{34, 9}, {33, 2}, {53, 4}, {17, 0}, {16, 1}, {61, 1}})
        Command(code, value);
    EXPECT_THAT(After(0s), IsEmpty());
    device_.busy = false;
    EXPECT_THAT(After(0s), ElementsAre("move -3 5 1"));

    // Code 32 stops its axis whatever its value, while 52 and 18 with 1 each give -2. Codes 54 and
    // 31 below stop the other two.
    for (const int code : {32, 52, 18}) Command(code, 1);
    EXPECT_THAT(After(0s), ElementsAre("move 0 -2 -2"));
    for (const int code : {54, 31}) Command(code, 0);
    EXPECT_THAT(After(0s), ElementsAre("move 0 0 0"));
}

TEST_F(PrimaryContext, TheTourYieldsToTheOperatorAndToAlarmsAndResumes) {
    KORVELPI::CPtzState& state = Primary().PtzState();
    state.tourEnabled = true;
    state.tourDwell = 5s;
    state.tourPositions[4] = 7;
    state.tourPositions[9] = 8;
    // The tour waits until the input is connected, and then for ten more quiet seconds.
    EXPECT_THAT(After(0s), IsEmpty());

    Primary().SetInputConnected(true);
    EXPECT_THAT(After(9s), IsEmpty());
    EXPECT_THAT(After(1s), ElementsAre("goto 7"));
    EXPECT_THAT(After(4s), IsEmpty());
    // The dwell of 5 s has passed, so the tour moves from position 4 on to position 9, stepping
    // over the empty ones between.
    EXPECT_THAT(After(1s), ElementsAre("goto 8"));

    // Alarm 2 is set first and has no expiry, yet alarm 1 goes first until it runs out. Its preset
    // is sent again after 10 s, and at 10 + 5 = 15 s it expires and preset 22 takes over.
    Primary().SetAlarmPreset(2, {.expiry = std::nullopt, .preset = 22});
    Primary().SetAlarmPreset(1, {.expiry = KORVELPI::UnixSeconds(KORVELPI::Clock::Wall()) + 15, .preset = 21});
    EXPECT_THAT(After(0s), ElementsAre("goto 21"));
    EXPECT_THAT(After(9s), IsEmpty());
    EXPECT_THAT(After(1s), ElementsAre("goto 21"));
    EXPECT_THAT(After(5s), ElementsAre("goto 22"));
    Primary().ClearAlarmPresets();
    // The tour resumes after ten seconds where it left off: behind position 9 it wraps around to
    // position 4.
    EXPECT_THAT(After(10s), ElementsAre("goto 7"));

    // As long as the camera is moving, even 60 s do not bring the tour back. The ten seconds start
    // with the stop.
    Command(34, 0);
    EXPECT_THAT(After(60s), ElementsAre("move 1 0 0"));
    Command(32, 0);
    EXPECT_THAT(After(9s), ElementsAre("move 0 0 0"));
    EXPECT_THAT(After(1s), ElementsAre("goto 8"));
}

TEST_F(PrimaryContext, CommandsWithoutAModelAreLoggedOrDropped) {
    device_.model = nullptr;
    Command(60, 1);
    Command(34, 1);
    Primary().AutoFocus();
    Primary().AreaZoom({0, 0, 10, 10});
    Primary().SetAlarmPreset(1, {.expiry = std::nullopt, .preset = 3});
    EXPECT_THAT(After(60s), IsEmpty());
    // Two of these calls log the missing model; the others are dropped without a log line.
    EXPECT_EQ(host_.CountLogs("Model information is not available", LogLevel::Error), 2);
}

TEST_F(PrimaryContext, PictureSettingsGoToTheCameraOnlyWhenLive) {
    device_.GetCapabilities().privacyMaskSupported = true;
    device_.GetCapabilities().flipModes = {0, 1, 2, 3};
    const TiXmlElement saved = Element(R"(
        <Input Name="Door" Brightness="10" Contrast="20" Saturation="30">
          <Mask Left="1" Top="2" Width="3" Height="4"/><Mirror Value="0"/><Rotation Steps="0,x" Value="0"/><WDR Value="5"/>
        </Input>)");
    // Restoring must not touch the camera, but the values have to show in the status. The WDR
    // value 5 is written as 6 there.
    Primary().ApplyVideoInputXml(saved, true);
    EXPECT_THAT(Sent(), IsEmpty());
    EXPECT_THAT(Written(Primary(), &CContext::WriteInputXml),
                AllOf(HasSubstr(R"(Brightness="10" Contrast="20" Saturation="30")"),
                      HasSubstr(Normal(R"(<WDR Min="0" Max="16" Value="6"/>)")),
                      HasSubstr(Normal(R"(<Mirror Steps="0, 1, 2, 3" Value="0"/>)"))));

    // The cases build on each other and on the saved values. The -1 is ignored, so the levels keep
    // brightness 10. Rotation 0 sends nothing in the third case, because it is already set, but is
    // sent in the last one, after the 90. Several changes in one element are all sent first, and
    // each read-back then follows once. A rotation also requests a new address.
    const std::pair<const char*, Texts> cases[] = {
        {R"(<Input Contrast="70" Brightness="-1"/>)", {"levels 10 30 70", "image"}},
        {R"(<Input><Mask Left="1" Top="2" Width="3" Height="4"/></Input>)", {"remove mask", "mask 1 2 3 4", "masks"}},
        {R"(<Input><Mask Left="0" Top="0" Width="1" Height="1"/><Mirror/><Rotation Value="0"/></Input>)", {}},
        {R"(<Input><Mask Left="5" Top="5" Width="9"/><WDR Value="5"/></Input>)", {}},
        {R"(<Input><Mirror Value="2"/></Input>)", {"mirror 2", "image", "flip", "motion", "masks"}},
        {R"(<Input><Rotation Value="90"/></Input>)", {"rotate 90", "image", "flip", "motion", "masks", "address 1"}},
        {R"(<Input><WDR Value="0"/></Input>)", {"backlight false 0", "image"}},
        {R"(<Input Contrast="60"><Mirror Value="1"/><Rotation Value="0"/><WDR Value="3"/></Input>)",
         {"levels 10 30 60", "mirror 1", "rotate 0", "backlight true 3", "image", "flip", "motion", "masks",
          "address 1"}},
    };
    Open();
    for (const auto& [element, sent] : cases) {
        Primary().ApplyVideoInputXml(Element(element), false);
        EXPECT_EQ(Sent(), sent) << element;
    }
}

TEST_F(PrimaryContext, TheStreamComesBackAtOnceAfterARotation) {
    const SilentServer camera;
    device_.rtspPort = camera.Port();
    Open();
    Primary().ApplyVideoInputXml(Element(R"(<Input><Rotation Value="270"/></Input>)"), false);
    // Time is not advanced between the answer and the pass, so the new client cannot be owed to
    // the retry interval.
    model_.addressHandlers.back()("media");
    loop_.Pass();
    EXPECT_TRUE(Primary().HasClient());
}

TEST_F(PrimaryContext, MotionWindowsFollowTheCameraNotTheHost) {
    const std::string include =
        R"(<Motion Left="1" Top="2" Right="3" Bottom="4" Exclude="0" Sensitivity="50" Percentage="9"/>)";
    const std::string exclude = R"(<Motion Left="5" Top="6" Right="7" Bottom="8" Exclude="1"/>)";
    const std::string broken = R"(<Motion Left="1" Top="2" Right="3" Bottom="4" Sensitivity="50"/>)";
    const auto apply = [&](const std::string& windows, bool initial) {
        Primary().ApplyStreamSettingsXml(Element("<Channel>" + windows + "</Channel>"), initial);
        return Sent();
    };

    // The broken window lacks Exclude and Percentage and is left out, as is the repeated first
    // one. What remains equals the next list, which therefore causes a read but no write.
    EXPECT_THAT(apply(include + exclude + broken + include, true), IsEmpty());
    EXPECT_THAT(apply(include + exclude, false), ElementsAre("motion"));
    EXPECT_THAT(apply(exclude, false), ElementsAre("clear motion", "1 windows", "motion"));
    // An element without values is no window, so the list is empty: the camera's windows are
    // cleared and none is set.
    EXPECT_THAT(apply("<Motion/>", false), ElementsAre("clear motion", "motion"));
    // The live changes above have not altered the stored windows, since no answer came from the
    // camera. Values missing from an exclusion read as -1.
    EXPECT_THAT(Primary().GetMotionWindows(), ElementsAre(SMotionWindow{1, false, 50, 9, {1, 2, 3, 4}},
                                                          SMotionWindow{2, true, -1, -1, {5, 6, 7, 8}}));
    EXPECT_THAT(Written(Primary(), &CContext::WriteVideoXml), HasSubstr(Normal(include)));
}

/// Reaches the session's entry for the packets of a metadata track.
struct MetadataTrack : OstraRtspCommandHandler {
    // C++ checks protected access against the class named in the pointer to member, so naming it
    // through the derived struct is allowed. The pointer still belongs to the base class and can
    // be applied to any session.
    static void Deliver(OstraRtspCommandHandler& session, std::string_view packet) {
        (session.*&MetadataTrack::OnMetadata)(KORVELPI::AsBytes(packet), {});
    }
};

TEST_F(PrimaryContext, ObjectMetadataReachesTheHostWhileItsRuleWantsIt) {
    const auto eventsAfterADocument = [&] {
        host_.Clear();
        // The document is cut in the middle of the attribute name ObjectId, so the object can be
        // found only if the two packets are joined.
        MetadataTrack::Deliver(Primary(),
                               R"(<?xml version="1.0" encoding="UTF-8"?><tt:MetadataStream><tt:VideoAnalytics>)"
                               R"(<tt:Frame UtcTime="2024-03-05T07:08:09Z"><tt:Object Obje)");
        MetadataTrack::Deliver(Primary(),
                               R"(ctId="4711"><tt:Appearance><tt:Shape>)"
                               R"(<tt:BoundingBox left="-1" top="1" right="0" bottom="0"/></tt:Shape>)"
                               R"(</tt:Appearance></tt:Object></tt:Frame></tt:VideoAnalytics></tt:MetadataStream>)");
        Texts documents;
        for (const auto& record : host_.Records(EHostRecordKind::Analytics)) documents.push_back(record.data);
        return documents;
    };
    Open();
    EXPECT_THAT(eventsAfterADocument(), IsEmpty());

    // The rule comes after the stream has opened, as it does on a new camera.
    KORVELPI::SAnalyticRule rule;
    // The device holds a pointer, so the edits to the local rule below take effect without setting
    // it again.
    device_.rule = &rule;
    rule.HostObjectId = HostAddress::Make(93, 2, 1).word;
    rule.EnableEventMeta = true;
    // The frame time 2024-03-05T07:08:09Z is 1709622489 in Unix seconds, and 93 is the first part
    // of the address made above.
    EXPECT_THAT(eventsAfterADocument(),
                ElementsAre(AllOf(HasSubstr(R"("93")"), HasSubstr("4711"), HasSubstr("1709622489"))));

    rule.EnableEventMeta = false;
    EXPECT_THAT(eventsAfterADocument(), IsEmpty());
}

}  // namespace
}  // namespace test
