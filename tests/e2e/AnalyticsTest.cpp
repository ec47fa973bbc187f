/*
 * Runs the driver against simulated cameras and checks the analytic rules it reports to the host,
 * the alarms it sends for them and the object metadata it forwards. A test sets up a camera,
 * connects it and reads the rules from the recorder's status, where they are identified by their
 * numbers in a pool that all cameras share. The fixtures build on one another: Analytics connects
 * and collects, and the later ones add styled rules, a second channel or a metadata stream. Much
 * of the file is about rule numbers staying the same, since the host addresses a rule by them.
 */
#include <fmt/core.h>
#include <gmock/gmock.h>

#include <map>

#include "e2e/Cameras.h"

namespace {

using sim::Camera;
using sim::Fault;
using test::WaitUntil;
using testing::ElementsAre;
using testing::IsEmpty;
using Texts = std::vector<std::string>;
/// By rule name: "<object device>/<object input>/<rule number>".
using RuleIds = std::map<std::string, std::string>;

/// Not 1, so that it cannot be mistaken for the first object device.
constexpr int kDevice = 7;
// The two versions on either side of the change in reply form. Up to the first the driver reads
// the `videoanalysis` view, and from the second on `videoanalysis2`.
constexpr const char* kLastTextVersion = "2.5.1";
constexpr const char* kFirstJsonVersion = "2.5.2";

const sim::AnalyticsOptions kEverything{
    .areasAndLines = true, .sounds = true, .objects = true, .queues = true, .application = true};

/// What kEverything gives the first camera of a driver.
const RuleIds kAllIds{
    {"AnalyticMetadata", "1/0/0"},
    {"VideoAnalytics.Entering", "1/0/1"},
    {"VideoAnalytics.Exiting", "1/0/2"},
    {"VideoAnalytics.Passing", "1/0/3"},
    {"Tampering", "1/0/4"},
    {"AudioAnalytics.Scream", "1/0/5"},
    {"AudioAnalytics.Gunshot", "1/0/6"},
    {"ObjectDetection.Person", "1/0/7"},
    {"ObjectDetection.Vehicle", "1/1/0"},
    {"Queue.1.Level.High", "1/1/1"},
    {"Queue.1.Level.Medium", "1/1/2"},
    {"Veltrix.ObjectDetection", "1/1/3"},
    {"Veltrix.ObjectDetection.Vehicle", "1/1/4"},
    {"Veltrix.ObjectDetection.Person", "1/1/5"},
    {"Veltrix.ObjectDetection.Vehicle.Car", "1/1/6"},
    {"Veltrix.IVA.Door.Entering", "1/1/7"},
    {"Veltrix.IVA.Door.Exiting", "1/2/0"},
    {"Veltrix.LineCrossing.Gate.Passing", "1/2/1"},
};

// Calls `visit` with the joined id, the input element and the rule element, in document order. It
// serves the status, event and analytics records and the saved file alike, as they share this
// layout.
template <typename Visit>
void ForEachRule(const sim::Element& root, Visit visit) {
    for (const sim::Element& device : root.FindAll("Analytics[ID=4259840]/Device")) {
        for (const sim::Element& input : device.FindAll("Input")) {
            for (const sim::Element& rule : input.FindAll("Rule")) {
                visit(fmt::format("{}/{}/{}", device["Number"], input["Number"], rule["ID"]), input, rule);
            }
        }
    }
}

// Add creates the camera and connects it in one step. A test that needs a setting or a fault in
// place during the first discovery fills `camera_` itself and then calls Enable.
class Analytics : public test::OneCamera {
protected:
    void Add(sim::CameraOptions options, const test::Access& access = {}) {
        camera_.emplace(std::move(options));
        Enable(access);
    }

    // Also connects a camera again after it was disabled, since Connect waits for a newly opened
    // stream and not for the first one.
    void Enable(const test::Access& access = {}) {
        Connect([&] { recorder_.Configure(test::DeviceElement(kDevice, *camera_, access)); });
    }

    void Reload() {
        Connect([&] { recorder_.Reload(); });
    }

    /// The event stream opens after discovery, and its first part reports every state.
    void Connect(const std::function<void()>& start) {
        // Read before `start` runs, because the stream could open before a later reading, and the
        // wait for a higher count would then never end.
        const std::size_t opened = camera_->StatusStream().Opened();
        start();
        ASSERT_TRUE(WaitUntil([&] { return camera_->StatusStream().Opened() > opened; }));
        ASSERT_TRUE(WaitUntil([&] { return !recorder_.Events("Devices/Device/Trigger/Input").empty(); }));
        recorder_.Sync();
    }

    // Changes a rule the way the host does, with a delta document that names it by its pool
    // numbers and not by camera or rule name. Sync follows so that the change has been handled
    // before a test reads the status.
    void SetRule(int input, int rule, std::string_view attributes, std::string_view children = {}) {
        EXPECT_TRUE(recorder_.Host().Configure(
            fmt::format(R"(<eRCD Delta="1"><Analytics ID="4259840"><Device Number="1"><Input Number="{}">)"
                        R"(<Rule ID="{}" {}>{}</Rule></Input></Device></Analytics></eRCD>)",
                        input, rule, attributes, children)));
        recorder_.Sync();
    }

    // Selects by the camera's device and input number, which are separate from the pool numbers in
    // the id. Input 0 of device 7, for example, owns the pool inputs 0 to 2 when it has all the
    // rules of kAllIds.
    RuleIds Ids(int device = kDevice, int inputNumber = 0) const {
        RuleIds ids;
        ForEachRule(recorder_.Status(), [&](const std::string& id, const auto& input, const auto& rule) {
            if (input.Number("DeviceNumber") == device && input.Number("InputNumber") == inputNumber) {
                ids[rule["Name"]] = id;
            }
        });
        return ids;
    }

    // Covers numbers, names, styles and metadata entries of all rules at once, so comparing two of
    // these texts shows that nothing at all has changed.
    std::string AnalyticsText() const { return recorder_.Status().Find("Analytics").Text(); }

    /// Has the camera report the states twice, and returns the rule alarms that follow as "<id>=<alarm>".
    Texts AlarmsAfter(const sim::Fields& states) {
        // Drops the records of earlier steps, so that the wait below can't be met by an old input
        // event and the result holds new alarms only.
        recorder_.Clear();
        camera_->SetEvents(states);
        // Every part carries all states, and the driver reads the inputs of a part last.
        callButton_ = !callButton_;
        // The changed call button gives an event to wait for even when no rule alarm is due.
        // Because this second part repeats the states, a driver that reported states instead of
        // changes would show each alarm twice.
        camera_->SetEvents({{"Channel.0.CallRequest", callButton_ ? "True" : "False"}});
        EXPECT_TRUE(WaitUntil([&] { return !recorder_.Events("Devices/Device/Trigger/Input").empty(); }));

        Texts alarms;
        for (const std::string& text : recorder_.Documents(EHostRecordKind::Event)) {
            ForEachRule(sim::Element::Parse(text), [&](const std::string& id, const auto&, const auto& rule) {
                alarms.push_back(id + "=" + rule["Alarm"]);
                // The time is compared with the recorder's clock and may differ by a minute, as
                // the exact second isn't known.
                EXPECT_NEAR(static_cast<double>(rule.Number("Time")),
                            static_cast<double>(std::chrono::system_clock::to_time_t(recorder_.Now())), 60);
            });
        }
        return alarms;
    }

    // Flipped by each call of AlarmsAfter and kept between calls, because a button that stays as
    // it is would cause no input event.
    bool callButton_ = false;
};

class EachForm : public Analytics, public testing::WithParamInterface<const char*> {
protected:
    // The parameter is a plain character pointer, so one side is made a string view to compare the
    // text and not the addresses.
    static bool IsText() { return GetParam() == std::string_view(kLastTextVersion); }
};

// The test names rely on the order of the values: index 0 is the text version.
INSTANTIATE_TEST_SUITE_P(Analytics, EachForm, testing::Values(kLastTextVersion, kFirstJsonVersion),
                         [](const auto& test) { return test.index == 0 ? "Text" : "Json"; });

// An input of the pool holds rule numbers 0 to 7. The ninth rule, ObjectDetection.Vehicle,
// therefore gets "1/1/0", the first number of the next input.
TEST_P(EachForm, ANewCameraGetsARuleForEachEventAndANewObjectInputForTheNinth) {
    Add({.cgiVersion = GetParam(), .analytics = kEverything});
    EXPECT_EQ(Ids(), kAllIds);
    // The pattern includes the action because "msubmenu=videoanalysis" alone is also the beginning
    // of "msubmenu=videoanalysis2".
    EXPECT_EQ(camera_->Http().Count("msubmenu=videoanalysis&action=view") > 0, IsText());
    EXPECT_EQ(camera_->Http().Count("msubmenu=videoanalysis2&action=view") > 0, !IsText());
}

// The window is expected in ten-thousandths of the picture. On a picture of 1920 by 1080, 192 is a
// tenth of the width and gives 1000, and 810 is three quarters of the height and gives 7500.
TEST_P(EachForm, TheMotionWindowsThatDiscoveryFindsReachTheStatus) {
    camera_.emplace(sim::CameraOptions{.cgiVersion = GetParam()});
    camera_->Set("videoanalysis", "Channel.0.ROI.1.Coordinate", "192,216,960,810");
    camera_->Set("videoanalysis", "Channel.0.ROI.1.SensitivityLevel", "50");
    // Both the window's own level and the channel's named level are set, and either reply form has
    // to arrive at 50.
    camera_->Set("videoanalysis", "Channel.0.Sensitivity", "Medium");
    Enable();

    const auto windows = recorder_.Device(kDevice).FindAll("Codec/Encoder/Channel/Motion");
    ASSERT_EQ(windows.size(), 1U);
    const std::pair<const char*, int> edges[] = {{"Left", 1000}, {"Top", 2000}, {"Right", 5000}, {"Bottom", 7500}};
    for (const auto& [edge, value] : edges)
        EXPECT_NEAR(static_cast<double>(windows[0].Number(edge)), value, 10) << edge;
    EXPECT_EQ(windows[0]["Sensitivity"], "50");
}

// With the second bank, input 1 of the device is channel 5 of the camera. Only two of the six
// channels fall into this bank, so input 2 has no rules.
TEST_P(EachForm, EachInputOfABankHasItsOwnRulesAndHearsOnlyItsOwnChannel) {
    Add({.cgiVersion = GetParam(), .channels = 6, .callButton = true, .analytics = {.areasAndLines = true}},
        {.options = "#bank=2"});
    for (const int input : {0, 1}) {
        const auto id = [input](int rule) { return fmt::format("1/{}/{}", input, rule); };
        EXPECT_EQ(Ids(kDevice, input), (RuleIds{{"AnalyticMetadata", id(0)},
                                                {"VideoAnalytics.Entering", id(1)},
                                                {"VideoAnalytics.Exiting", id(2)},
                                                {"VideoAnalytics.Passing", id(3)},
                                                {"Tampering", id(4)}}));
    }
    EXPECT_THAT(Ids(kDevice, 2), IsEmpty());
    // Channel 1 has the same number as input 1 but lies outside the bank. Confusing the two would
    // add "1/1/4=1" for its tampering.
    EXPECT_THAT(AlarmsAfter({{"Channel.1.Tampering", "True"}, {"Channel.5.VideoAnalytics.Passing", "True"}}),
                ElementsAre("1/1/3=1"));
}

// The second camera takes pool input 1 right after the first camera's input 0, although its device
// number, 2, is the lower one. The empty `detections` leaves the first camera without the
// Tampering rule that the second has.
TEST_F(Analytics, TheStatusDescribesTheRulesOfEveryCameraFromOnePool) {
    Add({.analytics = {.objects = true, .detections = {}}});
    Camera second;
    recorder_.Configure(test::DeviceElement(2, second));
    // Connect watches `camera_` alone, so the second camera is awaited through its rules.
    ASSERT_TRUE(WaitUntil([&] { return !Ids(2).empty(); }));

    // The expected text goes through the same parser as the status, so that both sides are
    // compared in the same form despite the line breaks and indentation here.
    EXPECT_EQ(AnalyticsText(), sim::Element::Parse(R"(<Analytics ID="4259840"><Device Number="1">
      <Input Number="0" DevicesID="4259840" DeviceNumber="7" InputNumber="0" ContextNumber="0">
        <Rule ID="0" Name="AnalyticMetadata" EnableEventMeta="1" MetadataOnly="1">
          <EventMetadata Key="ObjectId" Friendly="" Type="2" Confidence="0"/>
          <EventMetadata Key="Object.BoundingBox" Friendly="Object.Bounding Box" Type="3" Confidence="0"/>
          <EventMetadata Key="Object.Classification" Friendly="" Type="2" Confidence="1"/>
          <EventMetadata Key="Object.HumanBody.GenderString" Friendly="Object.Person.Gender" Type="2" Confidence="0"/>
          <EventMetadata Key="Object.HumanBody.ShirtColorString" Friendly="Object.Person.Upper clothing color"
                         Type="6" Confidence="0"/>
          <EventMetadata Key="Object.HumanBody.PantsColorString" Friendly="Object.Person.Lower clothing color"
                         Type="6" Confidence="0"/>
          <EventMetadata Key="Object.VehicleInfo.Type" Friendly="Object.Vehicle.Type" Type="2" Confidence="0"/>
          <EventMetadata Key="Object.VehicleInfo.ColorString" Friendly="Object.Vehicle.Color" Type="6" Confidence="0"/>
          <OSD ID="1" BackgroundOpacity="0" BackgroundColor="0" BorderOpacity="100" BorderColor="65280"/>
        </Rule>
        <Rule ID="1" Name="ObjectDetection.Person"/>
        <Rule ID="2" Name="ObjectDetection.Vehicle"/>
      </Input>
      <Input Number="1" DevicesID="4259840" DeviceNumber="2" InputNumber="0" ContextNumber="0">
        <Rule ID="0" Name="Tampering"/>
      </Input></Device></Analytics>)")
                                   .Text());
}

/// A camera with every rule, two of which the host has styled.
class StyledRules : public Analytics {
protected:
    // Styles one rule from the camera's own detection and one from its application, in different
    // pool inputs. The rules are set by number and then looked up by name, which confirms that the
    // numbers belong to the intended rules before a test relies on them.
    void SetUp() override {
        constexpr const char* kStyle =
            R"(<OSD ID="2" BackgroundOpacity="40" BackgroundColor="255" BorderOpacity="90" BorderColor="16711680"/>)";
        Add({.analytics = kEverything});
        SetRule(1, 0, "", kStyle);
        SetRule(2, 1, "", kStyle);
        for (const char* name : {"ObjectDetection.Vehicle", "Veltrix.LineCrossing.Gate.Passing"}) {
            const auto path = fmt::format("Analytics/Device/Input/Rule[Name={}]/OSD", name);
            ASSERT_EQ(recorder_.Status().Find(path).Text(), kStyle);
        }
        // The state that the tests compare with later. It is taken after both styles have arrived,
        // so a lost style shows up as well as a changed number.
        styled_ = AnalyticsText();
    }

    std::string styled_;
};

// Taking Tampering away must leave "1/0/4" empty and not move the eight or more rules behind it,
// since the host's styles and settings belong to the numbers.
TEST_F(StyledRules, SurviveAReloadAndKeepTheirIdsWhenAnEarlierRuleGoes) {
    Reload();
    EXPECT_EQ(AnalyticsText(), styled_);

    // Numbered afresh, every later rule would move up.
    camera_->Set("tamperingdetection", "Channel.0.Enable", "False");
    Reload();
    RuleIds expected = kAllIds;
    expected.erase("Tampering");
    EXPECT_EQ(Ids(), expected);
    // Tampering no longer has a rule, so its event raises nothing, and the vehicle's alarm still
    // carries its old number.
    EXPECT_THAT(AlarmsAfter({{"Channel.0.Tampering", "True"}, {"Channel.0.ObjectDetection.Vehicle", "True"}}),
                ElementsAre("1/1/0=1"));

    Camera later;
    recorder_.Configure(test::DeviceElement(2, later));
    ASSERT_TRUE(WaitUntil([&] { return !Ids(2).empty(); }));
    // A new camera starts a pool input of its own. It doesn't take the free number 4 in input 0,
    // because that input belongs to device 7.
    EXPECT_EQ(Ids(2), (RuleIds{{"Tampering", "1/3/0"}}));
}

// An error status, a reply that is cut short and a closed connection all mean that the view is
// unknown for now, which is no reason to remove rules.
TEST_F(StyledRules, SurviveAViewThatFails) {
    const std::pair<const char*, Fault> failures[] = {
        {"msubmenu=objectdetection", Fault::Status(500)},
        {"msubmenu=videoanalysis2", Fault::CutShort()},
        {"msubmenu=apps", Fault::Status(503)},
        {"configuration/linecrossing", Fault::Close()},
    };
    for (const auto& [view, fault] : failures) {
        SCOPED_TRACE(view);
        // Takes away the fault of the previous round, so that one view fails at a time. The log is
        // emptied too, for the count below.
        camera_->Http().ClearFaults();
        camera_->Http().ClearLog();
        camera_->Http().Fail(view, fault);
        Reload();
        // Shows that the failing view was really requested. Without this, a reload that skipped
        // the view would pass as well.
        EXPECT_GT(camera_->Http().Count(view), 0U);
        EXPECT_EQ(AnalyticsText(), styled_);
    }
}

// Disabling the device while a view hangs stops discovery halfway, with some views read and others
// not. The rules must stay as they were, also while the device is disabled.
TEST_F(StyledRules, SurviveADiscoveryThatIsCutOff) {
    const std::string disable = fmt::format(R"(<Device Number="{}" Enabled="0"/>)", kDevice);
    recorder_.Configure(disable);
    for (const char* view : {"msubmenu=apps", "msubmenu=audioanalysis", "configuration/linecrossing"}) {
        SCOPED_TRACE(view);
        camera_->Http().ClearLog();
        camera_->Http().Fail(view, Fault::Hang());
        // Configured directly and not through Enable, which would wait for the event stream, and
        // that opens only after the discovery that hangs here.
        recorder_.Configure(test::DeviceElement(kDevice, *camera_));
        // The device is disabled only once the hanging view has been asked for, so the
        // interruption falls at that view and not before discovery has reached it.
        ASSERT_TRUE(WaitUntil([&] { return camera_->Http().Count(view) > 0; }));
        recorder_.Configure(disable);
        camera_->Http().ClearFaults();
        EXPECT_EQ(AnalyticsText(), styled_);
    }

    recorder_.Clear();
    Enable();
    // After three broken discoveries, a complete one must still connect the events to the rules
    // under their old numbers.
    EXPECT_THAT(AlarmsAfter({{"Channel.0.AudioAnalytics.Scream", "True"}}), ElementsAre("1/0/5=1"));
}

// A 404 is an answer: the camera has no such view, so its two rules go. This is the counterpart to
// the status 500 above, after which they stay.
TEST_F(StyledRules, GoWithAViewThatTheCameraNoLongerHas) {
    camera_->Http().Fail("msubmenu=objectdetection", Fault::Status(404));
    Reload();
    RuleIds expected = kAllIds;
    expected.erase("ObjectDetection.Person");
    expected.erase("ObjectDetection.Vehicle");
    // The other rules keep their numbers, with gaps at "1/0/7" and "1/1/0".
    EXPECT_EQ(Ids(), expected);
}

TEST_F(StyledRules, SurviveABrokenRuleInTheSavedFile) {
    // The driver is stopped before the file is edited, because it writes this file itself while it
    // runs.
    recorder_.Stop();
    std::string saved = test::ReadFile("KorvelPI.xml");
    const std::string_view name = R"(Name="Tampering")";
    // If the name weren't in the file, `find` would return npos and `erase` would throw, so the
    // test can't go on with an unchanged file.
    test::WriteFile("KorvelPI.xml", saved.erase(saved.find(name), name.size()));

    Connect([&] { recorder_.Start(); });
    // Exactly one complaint: the rule without a name is rejected alone and the rest of the file is
    // still read.
    EXPECT_EQ(recorder_.CountLogs("Invalid analytic rule element", 75), 1);
    // Discovery finds the event again, and its number is the first free one.
    EXPECT_EQ(AnalyticsText(), styled_);
}

// On a first discovery there are no earlier rules to keep, so the failed view leaves no gap and
// the sounds are numbered from 0.
TEST_F(Analytics, AFailedViewStillLetsTheOthersAddTheirRules) {
    camera_.emplace(sim::CameraOptions{.analytics = {.sounds = true}});
    camera_->Http().Fail("msubmenu=tamperingdetection", Fault::Status(500));
    Enable();
    EXPECT_EQ(Ids(), (RuleIds{{"AudioAnalytics.Scream", "1/0/0"}, {"AudioAnalytics.Gunshot", "1/0/1"}}));
}

TEST_F(Analytics, AnApplicationReplyWithoutAChannelIsOfTheFirstInputBesideItsOtherRules) {
    camera_.emplace(sim::CameraOptions{.analytics = kEverything});
    // This reply replaces the application's usual one and names no channel. The rules must still
    // land on input 0 with the numbers of kAllIds.
    camera_->Http().Fail("configuration/ivaarea", Fault::Answer({.body = R"({"ivaArea": [{"definedArea": [
        {"index": 1, "name": "Door", "detectionModes": ["Entering", "Exiting"]}]}]})"}));
    Enable();
    EXPECT_EQ(Ids(), kAllIds);
    // An "Enter" action raises the Entering rule and at the same time reports the Exiting rule of
    // the same area as 0.
    EXPECT_THAT(AlarmsAfter({{"Channel.0.OpenSDK.Veltrix.IvaArea.1.RuleName", "Door"},
                             {"Channel.0.OpenSDK.Veltrix.IvaArea.1.Action", "Enter"},
                             {"Channel.0.OpenSDK.Veltrix.IvaArea.1.State", "True"}}),
                ElementsAre("1/1/7=1", "1/2/0=0"));
}

/// Two channels, each with object detection and tampering besides motion.
class TwoChannels : public Analytics {
protected:
    // Checks the starting point, so that a later difference can be put down to what the test
    // changed and not to the first discovery.
    void SetUp() override {
        Add({.channels = 2, .analytics = {.objects = true}});
        ASSERT_EQ(Ids(kDevice, 0), kFirst);
        ASSERT_EQ(Ids(kDevice, 1), kSecond);
    }

    /// The names of the rules of an input in the saved file, which the driver writes as it sends the status.
    Texts SavedRuleNames(int inputNumber) const {
        Texts names;
        ForEachRule(sim::Element::Parse(test::ReadFile("KorvelPI.xml")),
                    [&](const std::string&, const auto& input, const auto& rule) {
                        if (input.Number("DeviceNumber") == kDevice && input.Number("InputNumber") == inputNumber) {
                            names.push_back(rule["Name"]);
                        }
                    });
        return names;
    }

    // Each channel has a pool input of its own, so one channel can lose its rules without touching
    // the other's numbers.
    const RuleIds kFirst{{"AnalyticMetadata", "1/0/0"},
                         {"Tampering", "1/0/1"},
                         {"ObjectDetection.Person", "1/0/2"},
                         {"ObjectDetection.Vehicle", "1/0/3"}};
    const RuleIds kSecond{{"AnalyticMetadata", "1/1/0"},
                          {"Tampering", "1/1/1"},
                          {"ObjectDetection.Person", "1/1/2"},
                          {"ObjectDetection.Vehicle", "1/1/3"}};
};

TEST_F(TwoChannels, AChannelThatLosesAllItsAnalyticsLosesItsRulesOnceEveryViewHasAnswered) {
    // Switches off all three sources of rules for channel 1, while channel 0 keeps its own.
    camera_->Set("videoanalysis", "Channel.1.DetectionType", "Off");
    camera_->Set("tamperingdetection", "Channel.1.Enable", "False");
    camera_->Set("objectdetection", "Channel.1.Enable", "False");

    // Without the answer of one view, nothing tells that the channel has nothing.
    camera_->Http().Fail("msubmenu=objectdetection", Fault::Status(500));
    Reload();
    // Even Tampering stays, although its view did answer that it is off: the rules of an emptied
    // channel go together once all views are known.
    EXPECT_EQ(Ids(kDevice, 1), kSecond);

    camera_->Http().ClearFaults();
    Reload();
    EXPECT_EQ(Ids(kDevice, 0), kFirst);
    // AnalyticMetadata keeps its place as rule 0, but without the entries that describe object
    // data, as the next check shows.
    EXPECT_EQ(Ids(kDevice, 1), (RuleIds{{"AnalyticMetadata", "1/1/0"}}));
    EXPECT_EQ(recorder_.Status().FindAll("Analytics/Device/Input[InputNumber=1]/Rule/EventMetadata").size(), 0U);
    // The saved file is checked too, since rules left there would come back at the next start.
    EXPECT_THAT(SavedRuleNames(1), ElementsAre("AnalyticMetadata"));
    EXPECT_THAT(SavedRuleNames(0),
                ElementsAre("AnalyticMetadata", "Tampering", "ObjectDetection.Person", "ObjectDetection.Vehicle"));

    // A further reload starts from the reduced list and must neither bring rules back nor drop the
    // one that is left.
    Reload();
    EXPECT_EQ(Ids(kDevice, 1), (RuleIds{{"AnalyticMetadata", "1/1/0"}}));
}

// AlarmsAfter has the camera send the states twice, so a single "=1" or "=0" per step shows that
// the repeated state was recognised.
TEST_P(EachForm, TheCamerasEventsBecomeRuleAlarmsOnceForEachChange) {
    Add({.cgiVersion = GetParam(), .analytics = kEverything});
    for (const char* name : {"VideoAnalytics.Entering", "VideoAnalytics.Passing", "AudioAnalytics.Gunshot", "Tampering",
                             "ObjectDetection.Vehicle", "Queue.1.Level.Medium"}) {
        const std::string key = fmt::format("Channel.0.{}", name);
        EXPECT_THAT(AlarmsAfter({{key, "True"}}), ElementsAre(kAllIds.at(name) + "=1"));
        EXPECT_THAT(AlarmsAfter({{key, "False"}}), ElementsAre(kAllIds.at(name) + "=0"));
    }
    // None of these may raise an alarm: motion and loitering have no rule in kAllIds, and
    // "Perhaps" is neither true nor false for a rule that does exist.
    EXPECT_THAT(AlarmsAfter({{"Channel.0.MotionDetection", "True"},
                             {"Channel.0.VideoAnalytics.Loitering", "True"},
                             {"Channel.0.VideoAnalytics.Exiting", "Perhaps"}}),
                IsEmpty());
}

// The steps build on each other, as the camera keeps the lines of earlier ones. The second sends
// just a new action, and the area's name and state still apply. Area 3 reaches the rules of "Door"
// through its name.
TEST_F(Analytics, TheApplicationsEventsBecomeRuleAlarmsOnceForEachChange) {
    Add({.analytics = kEverything});
    const std::pair<sim::Fields, Texts> steps[] = {
        {{{"IvaArea.3.RuleName", "Door"}, {"IvaArea.3.Action", "Exit"}, {"IvaArea.3.State", "True"}},
         {"1/1/7=0", "1/2/0=1"}},
        {{{"IvaArea.3.Action", "Enter"}}, {"1/1/7=1", "1/2/0=0"}},
        {{{"IvaArea.3.State", "False"}}, {"1/1/7=0"}},
        {{{"LineCrossing.1.RuleName", "Gate"}, {"LineCrossing.1.State", "True"}}, {"1/2/1=1"}},
        {{{"LineCrossing.1.State", "False"}}, {"1/2/1=0"}},
        {{{"ObjectDetection", "True"}, {"ObjectDetection.1.ClassTypes", "Person"}, {"ObjectDetection.1.State", "True"}},
         {"1/1/3=1", "1/1/5=1"}},
        {{{"ObjectDetection.1.ClassTypes", "Vehicle.Car"}}, {"1/1/4=1", "1/1/5=0", "1/1/6=1"}},
        {{{"ObjectDetection", "False"}, {"ObjectDetection.1.State", "False"}}, {"1/1/3=0", "1/1/4=0", "1/1/6=0"}},
    };
    // Copied and not referenced, because the prefix is added to the keys below. The steps leave it
    // out to stay readable.
    for (auto [lines, alarms] : steps) {
        for (auto& line : lines) line.first.insert(0, "Channel.0.OpenSDK.Veltrix.");
        // The order of the alarms counts as well. Changing the class to "Vehicle.Car" raises
        // Vehicle (4) and Car (6) and ends Person (5).
        EXPECT_EQ(AlarmsAfter(lines), alarms) << lines.front().first;
    }
}

// Person counts in spite of the space before it, but "Vehicle." with no class after the dot raises
// neither the Vehicle nor the Car rule.
TEST_F(Analytics, AStraySpaceOrAGroupWithoutItsClassRaisesNoClassThatWasNotDetected) {
    Add({.analytics = kEverything});
    EXPECT_THAT(AlarmsAfter({{"Channel.0.OpenSDK.Veltrix.ObjectDetection", "True"},
                             {"Channel.0.OpenSDK.Veltrix.ObjectDetection.1.ClassTypes", " Vehicle. Person"},
                             {"Channel.0.OpenSDK.Veltrix.ObjectDetection.1.State", "True"}}),
                ElementsAre("1/1/3=1", "1/1/5=1"));
}

/// An ONVIF metadata document with one frame, of 2024-03-01 12:30:45.678 UTC.
std::string MetadataDocument(std::string_view frameContent) {
    // The content is inserted as it is, which lets a test put broken XML inside an otherwise
    // correct frame.
    return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><tt:MetadataStream><tt:VideoAnalytics>)"
                       R"(<tt:Frame UtcTime="2024-03-01T12:30:45.678Z" Colorspace="RGB">{}</tt:Frame>)"
                       "</tt:VideoAnalytics></tt:MetadataStream>",
                       frameContent);
}

// The smallest object that can still be recognised, by its id alone.
std::string BareObject(std::string_view id) {
    return fmt::format(R"(<tt:Object ObjectId="{}"/>)", id);
}

// Tests push documents into the camera's media stream and read the resulting analytics records.
// Pictures on the same connection serve as the sign that it is running.
class ObjectMetadata : public Analytics {
protected:
    void SetUp() override {
        Add({.metadata = true, .analytics = {.objects = true}});
        // A document pushed before the stream plays could be lost, so pictures have to arrive
        // first.
        AwaitPictures();
    }

    void AwaitPictures(std::size_t count = 1) {
        ASSERT_TRUE(test::WaitForVideo(recorder_, test::VideoAddress(kDevice), count));
    }

    void Push(std::string_view text) { camera_->Media().PushMetadata(text); }

    /// The `Rule` elements of all analytics records, once one of them describes the object `lastId`.
    std::vector<sim::Element> ObjectsUpTo(std::string_view lastId) const {
        std::vector<sim::Element> objects;
        EXPECT_TRUE(WaitUntil([&] {
            // Each attempt reads all the records again from the start, so the list is emptied
            // first to avoid duplicates. It can include objects from before the latest push.
            objects.clear();
            for (const std::string& text : recorder_.Documents(EHostRecordKind::Analytics)) {
                ForEachRule(sim::Element::Parse(text), [&](const std::string& id, const auto&, const auto& rule) {
                    EXPECT_EQ(id, "1/0/0");
                    objects.push_back(rule);
                });
            }
            // Waits for `lastId` to be the last object and not merely present, so an unwanted
            // object that comes after it also fails the wait.
            return !objects.empty() && IdOf(objects.back()) == lastId;
        }));
        return objects;
    }

    Texts IdsUpTo(std::string_view lastId) const {
        Texts ids;
        for (const sim::Element& object : ObjectsUpTo(lastId)) ids.push_back(IdOf(object));
        return ids;
    }

    static std::string IdOf(const sim::Element& object) { return object.Find("EventMetadata[Key=ObjectId]")["Value"]; }

    static Texts AttributesOf(const sim::Element& object) {
        Texts attributes;
        for (const sim::Element& entry : object.FindAll("EventMetadata")) {
            attributes.push_back(entry["Key"] + "=" + entry["Value"]);
            // The confidence is appended only where the entry has one, so the expected texts also
            // tell which values come without it.
            if (entry.Has("Confidence")) attributes.back() += " @" + entry["Confidence"];
        }
        return attributes;
    }
};

TEST_F(ObjectMetadata, ADocumentOfManyPacketsBecomesOneRecord) {
    // Spaces in the middle of the first object stretch the document over many packets without
    // changing its content, so the parts have to be joined before parsing.
    const std::string padding(20'000, ' ');
    Push(MetadataDocument(R"(
        <tt:Transformation><tt:Translate x="-1" y="1"/><tt:Scale x="0.002" y="-0.004"/></tt:Transformation>
        <tt:Object ObjectId="17"><tt:Appearance>
          <tt:Shape><tt:BoundingBox left="100" top="100" right="300" bottom="450"/></tt:Shape>
          <tt:Class><tt:Type Likelihood="75">Human</tt:Type></tt:Class>)" +
                          padding + R"(
          <tt:HumanBody><bd:Gender>Female</bd:Gender><bd:Clothing>
            <bd:Tops><tt:Color><tt:ColorCluster><tt:Color X="0" Y="0" Z="255" Likelihood="0.5"/></tt:ColorCluster>
            </tt:Color></bd:Tops>
            <bd:Bottoms><tt:Color><tt:ColorCluster><tt:Color/><tt:ColorString>Black</tt:ColorString></tt:ColorCluster>
            </tt:Color></bd:Bottoms>
          </bd:Clothing></tt:HumanBody>
        </tt:Appearance></tt:Object>
        <tt:Object ObjectId="18"><tt:Appearance>
          <tt:VehicleInfo><tt:Type Likelihood="0.25">Motorcycle</tt:Type>
            <tt:Color><tt:ColorCluster><tt:Color X="255" Y="nan" Z="0"/></tt:ColorCluster></tt:Color>
          </tt:VehicleInfo>
        </tt:Appearance></tt:Object>)"));

    const std::vector<sim::Element> objects = ObjectsUpTo("18");
    ASSERT_EQ(objects.size(), 2U);
    EXPECT_EQ(recorder_.Documents(EHostRecordKind::Analytics).size(), 1U);
    // The box is scaled, shifted and mapped from -1..1 to 0..10000. Left: 100 * 0.002 - 1 = -0.8,
    // which gives 1000. Top: 100 * -0.004 + 1 = 0.6, and since y points upwards, this gives 2000.
    // A likelihood of 75 is read as a percentage, 0.5 as it stands, and a missing one as 1.
    EXPECT_THAT(AttributesOf(objects[0]),
                ElementsAre("ObjectId=17", "Object.Classification=Person @0.75",
                            "Object.BoundingBox=POLYGON((1000 2000, 1000 9000, 3000 9000, 3000 2000, 1000 2000))",
                            "Object.HumanBody.GenderString=Female", "Object.HumanBody.ShirtColorString=Blue @0.5",
                            "Object.HumanBody.PantsColorString=Black @1"));
    // The colour has "nan" as its green part and still comes out as Red from the other two.
    EXPECT_THAT(AttributesOf(objects[1]), ElementsAre("ObjectId=18", "Object.VehicleInfo.Type=Motorbike @0.25",
                                                      "Object.VehicleInfo.ColorString=Red @1"));
    for (const sim::Element& object : objects) {
        EXPECT_THAT((Texts{object["Alarm"], object["Time"], object["Milliseconds"]}),
                    ElementsAre("0", "1709296245", "678"));
    }
}

// The five bad documents are an object that isn't closed, a missing end, a missing beginning,
// stray bytes and one that is correct but far too long. The byte string is given its length, or it
// would end at its leading zero.
TEST_F(ObjectMetadata, ABadDocumentCostsOnlyItself) {
    const std::string whole = MetadataDocument(BareObject("lost"));
    const std::string bad[] = {
        MetadataDocument(R"(<tt:Object ObjectId="lost">)"),
        whole.substr(0, whole.size() - 5),
        whole.substr(10),
        std::string("\0\xff<<\0", 5),
        MetadataDocument(BareObject("lost") + std::string(300'000, ' ')),
    };
    int good = 0;
    for (const std::string& document : bad) {
        Push(document);
        // A numbered good document follows each bad one. Waiting for it shows that reading has
        // resumed and that nothing of the bad document was left in front of it.
        Push(MetadataDocument(BareObject(std::to_string(++good))));
        ObjectsUpTo(std::to_string(good));
    }
    EXPECT_THAT(IdsUpTo("5"), ElementsAre("1", "2", "3", "4", "5"));
    // A single PLAY shows that the stream went on and that the driver didn't recover by connecting
    // again.
    EXPECT_EQ(camera_->Media().Count("PLAY"), 1U);
}

TEST_F(ObjectMetadata, TheHostsSwitchStopsItAlsoAcrossAReload) {
    const auto pushWhileOff = [&] {
        // Nothing tells of a dropped document, so wait for pictures that were sent well after it.
        Push(MetadataDocument(BareObject("off")));
        // Ten pictures give the dropped document time to show up if it was forwarded by mistake.
        AwaitPictures(10);
    };
    Push(MetadataDocument(BareObject("before")));
    ObjectsUpTo("before");

    SetRule(0, 0, R"(EnableEventMeta="0")");
    EXPECT_EQ(recorder_.Status().Find("Analytics/Device/Input/Rule[ID=0]")["EnableEventMeta"], "0");
    pushWhileOff();
    // If "off" had been forwarded it would be the last object, and the wait for "before" would
    // fail.
    EXPECT_THAT(IdsUpTo("before"), ElementsAre("before"));

    Reload();
    // Makes sure that the new stream is running, so that the next document is dropped because of
    // the switch and not for lack of a connection.
    AwaitPictures();
    pushWhileOff();
    SetRule(0, 0, R"(EnableEventMeta="1")");
    Push(MetadataDocument(BareObject("after")));
    // The switch takes effect without another reload. The list holds nothing from before the
    // reload and no "off" document, so the setting was kept across it.
    EXPECT_THAT(IdsUpTo("after"), ElementsAre("after"));
}

}  // namespace
