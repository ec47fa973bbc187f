#include <fmt/core.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <boost/uuid/uuid_io.hpp>
#include <cerrno>
#include <deque>
#include <functional>
#include <optional>

#include "analytics/rules/AnalyticRules.h"
#include "plugin/KorvelInstance.h"
#include "plugin/LoopStatistics.h"
#include "plugin/host/PluginSettings.h"
#include "plugin/host/Xml.h"
#include "plugin/ipManager.h"
#include "support/HostCapture.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using KORVELPI::Clock;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using Calls = std::vector<std::string>;

/// Writes down what it is asked to do.
class NotingDevice : public ipDevice {
public:
    NotingDevice(std::uint32_t number, Calls& calls) : number_(number), calls_(calls) {}
    ~NotingDevice() override { Note("destroyed"); }

    void FillFdSets(KORVELPI::DescriptorSet&) override {}
    bool ProcessFdSets(const KORVELPI::DescriptorSet&) override { return false; }
    void OnTimer(KORVELPI::WallTime) override {}
    TiXmlElement* WriteStatusXml(TiXmlElement& devices) override {
        return &KORVELPI::xml::AddNumbered(devices, "Device", number_);
    }
    void OnStatusSent(TiXmlElement&) override {}
    bool Configure(const TiXmlElement& element, bool full) override {
        if (element.Attribute("Broken")) throw std::runtime_error("broken");
        if (element.Attribute("Asks")) ipcam::GetCurlRequestExecutor().Execute(ipcam::MakeEasyHandle(), {}).Cancel();
        return Note(full ? "full" : "change");
    }
    void Command(const TiXmlElement&) override { Note("command"); }
    void OnWebServices(const TiXmlElement&) override { Note("web"); }
    void OnWrite(KORVELPI::ByteSpan data, std::uint8_t subAddress) override {
        Note(fmt::format("{} to {}", KORVELPI::AsText(data), subAddress));
        throw std::runtime_error("no speaker");
    }
    void OnNtpServerChanged() override { Note("ntp " + ipPlugin::Settings().IPCameraNTPAddress); }
    void CollectAnalytics(KORVELPI::SAnalyticsConfig&) override {}
    void ApplyAnalyticsState(const std::vector<KORVELPI::SAnalyticRule>&,
                             const std::shared_ptr<KORVELPI::SAnalyticsIdPool>& pool) override {
        EXPECT_TRUE(pool);
    }
    bool SetRuleOsd(std::uint32_t key, const std::vector<KORVELPI::SAnalyticOsd>& styles) override {
        return Note(fmt::format("{:x} styles {}", key, styles.size()));
    }
    bool SetRuleEventMeta(std::uint32_t key, bool enable) override {
        return Note(fmt::format("{:x} meta {}", key, enable));
    }

private:
    bool Note(std::string_view what) {
        calls_.push_back(fmt::format("{} {}", number_, what));
        return true;
    }

    std::uint32_t number_;
    Calls& calls_;
};

/// What the instance's wait of a pass reports.
struct ScriptedWait {
    int result;
    int error;
};

class NotingInstance : public KorvelInstance {
public:
    explicit NotingInstance(Calls& calls) : calls_(calls) {}

    void FillFdSets(KORVELPI::DescriptorSet& descriptors) override {
        if (onPass) onPass();
        // Never polled: Select reports what the script says.
        if (wait) descriptors.WatchRead(STDIN_FILENO);
    }
    int Select(KORVELPI::DescriptorSet& descriptors) override {
        if (!wait) return KorvelInstance::Select(descriptors);
        errno = wait->error;
        return wait->result;
    }

    std::unique_ptr<ipDevice> CreateDevice(std::uint32_t number) override {
        return std::make_unique<NotingDevice>(number, calls_);
    }
    void OnDeviceRemoved(std::uint32_t number) override { calls_.push_back(fmt::format("{} removed", number)); }
    void OnReservationGranted(const ipcam::Guid& guid, const std::string& tmp, const std::string& out) override {
        calls_.push_back(fmt::format("granted {} {} {}", to_string(guid), tmp, out));
    }
    void OnReservationFailed(const ipcam::Guid&) override { calls_.emplace_back("refused"); }

    /// Called as each network pass begins.
    std::function<void()> onPass;
    /// Without one the instance has nothing to wait on.
    std::optional<ScriptedWait> wait;

private:
    Calls& calls_;
};

class Manager : public testing::Test {
protected:
    ~Manager() override {
        Clock::Restore();
        ipPlugin::Settings() = {};
    }

    /// The calls that the document causes.
    Calls Apply(Msg::Id id, const std::string& text) {
        TiXmlDocument document;
        EXPECT_TRUE(KORVELPI::xml::Parse(document, text));
        id == Msg::Id::Data ? manager_.ProcessCommand(document) : manager_.ProcessConfig(document, false);
        return std::exchange(calls_, {});
    }
    Calls Configure(const std::string& body, int delta = 1) {
        return Apply(Msg::Id::Configuration, fmt::format(R"(<eRCD Delta="{}">{}</eRCD>)", delta, body));
    }
    Calls Command(const std::string& body) { return Apply(Msg::Id::Data, "<eRCD>" + body + "</eRCD>"); }
    static std::string Ours(const std::string& devices) { return R"(<Devices ID="4259840">)" + devices + "</Devices>"; }
    std::size_t Deltas() const { return host_.Records(EHostRecordKind::Status).size(); }

    test::TempDir directory_;
    test::HostCapture host_;
    Calls calls_;
    NotingInstance instance_{calls_};
    ipManager& manager_ = instance_.Initialize();
};

TEST_F(Manager, DevicesAreCreatedChangedAndRemoved) {
    EXPECT_THAT(
        Configure(Ours(R"(<Device Number="1"/><Device Number="255"/><Device Number="256"/><Device Number="0"/>)")),
        ElementsAre("1 full", "255 full"));
    EXPECT_THAT(Configure(Ours(R"(<Device Number="1"/><Device Number="2"/><Device Number="255"/>)")),
                ElementsAre("1 change", "2 full", "255 full"));
    EXPECT_THAT(Configure(Ours(R"(<Device Number="2" ipAddress=""/>)")), ElementsAre("2 removed", "2 destroyed"));
    EXPECT_EQ(Deltas(), 3U);
    EXPECT_EQ(ipcam::GetDelayedExecutor().TakeStatistics().limit, 4096U);

    EXPECT_THAT(Configure(Ours(R"(<Device Number="2" ipAddress=""/>)")), IsEmpty());
    EXPECT_THAT(Configure(R"(<Devices ID="4325376"><Device Number="1"/></Devices>)"), IsEmpty());
    EXPECT_THAT(Configure(Ours(R"(<Device Number="1"/>)"), 0), IsEmpty());
    EXPECT_THAT(Apply(Msg::Id::Configuration, "<eRCD>" + Ours(R"(<Device Number="1"/>)") + "</eRCD>"), IsEmpty());
    EXPECT_EQ(Deltas(), 3U);
}

TEST_F(Manager, GlobalsReachTheDevicesWhenTheyChange) {
    Configure(Ours(R"(<Device Number="1"/>)"));
    const std::string globals =
        R"(<Servers><Server><Globals IPCameraNTPAddress="time" SecondsPerConnect="20"/></Server></Servers>)";
    EXPECT_THAT(Configure(globals, 1), IsEmpty());
    EXPECT_THAT(Configure(globals, 0), ElementsAre("1 ntp time"));
    EXPECT_THAT(Configure(globals, 0), IsEmpty());
    EXPECT_EQ(ipPlugin::Settings().SecondsPerConnect, 20);
}

TEST_F(Manager, EveryDeviceIsOfferedEveryRuleSetting) {
    Configure(Ours(R"(<Device Number="1"/><Device Number="2"/>)"));
    const auto apply = [this](int device, int input, const std::string& rule) {
        return Configure(fmt::format(
            R"(<Analytics ID="4259840"><Device Number="{}"><Input Number="{}">{}</Input></Device></Analytics>)", device,
            input, rule));
    };
    EXPECT_THAT(
        apply(1, 2, R"(<Rule ID="17" EnableEventMeta="2"><OSD ID="0" BackgroundOpacity="1" BackgroundColor="2"
                               BorderOpacity="3" BorderColor="4"/></Rule>)"),
        ElementsAre("1 10410102 styles 1", "1 10410102 meta false", "2 10410102 styles 1", "2 10410102 meta false"));
    EXPECT_THAT(apply(0, 2, R"(<Rule ID="1" EnableEventMeta="1"/>)"), IsEmpty());
    EXPECT_THAT(apply(1, 32, R"(<Rule ID="1" EnableEventMeta="1"/>)"), IsEmpty());
    EXPECT_THAT(apply(1, 2, R"(<Rule ID="8" EnableEventMeta="1"/><Rule ID="1" EnableEventMeta="-1"/>)"), IsEmpty());
    EXPECT_THAT([&] { apply(1, 2, R"(<Rule ID="1"><OSD ID="0"/></Rule>)"); },
                testing::ThrowsMessage<std::invalid_argument>("Invalid analytic rule OSD elemet"));
}

TEST_F(Manager, CommandsFindTheirDeviceOrTheBackfill) {
    Configure(Ours(R"(<Device Number="1"/>)"));
    const std::string devices = R"(<Device Number="1"/><Device Number="7"/>)";
    const auto reservation = [](const std::string& attributes) {
        return R"(<Storage><Reservation GUID="{00112233-4455-6677-8899-AABBCCDDEEFF}" )" + attributes + "/></Storage>";
    };
    const std::pair<std::string, Calls> cases[] = {
        {R"(<PTZ ID="4259840">)" + Ours(devices) + "</PTZ>" + Ours(devices), {"1 command", "1 command"}},
        {"<PTZ>" + Ours(devices) + "</PTZ><Devices>" + devices + "</Devices>", {}},
        {"<WebServices>" + devices + "</WebServices>", {"1 web"}},
        {reservation(R"(ReserveGB="5" TmpDir="t" OutDir="o")"), {"granted 00112233-4455-6677-8899-aabbccddeeff t o"}},
        {reservation(R"(ReserveGB="0" TmpDir="t" OutDir="o")"), {"refused"}},
        {reservation(R"(ReserveGB="5" TmpDir="t")"), {"refused"}},
        {reservation(R"(TmpDir="t" OutDir="o")"), {}},
    };
    for (const auto& [document, calls] : cases) EXPECT_THAT(Command(document), ElementsAreArray(calls)) << document;
}

TEST_F(Manager, ASavedDeviceThatCannotBeReadCostsOnlyItself) {
    test::WriteFile("KorvelPI.xml", "<eRCD>" + Ours(R"(<Device Number="1" Broken=""/><Device Number="2"/>)") +
                                        R"(<Analytics ID="x"><Device/></Analytics></eRCD>)");
    manager_.Open();
    EXPECT_THAT(calls_, ElementsAre("2 full"));
    EXPECT_EQ(host_.CountLogs("Error 'broken' reading saved device 1.", LogLevel::Error), 1);
    EXPECT_THAT(host_.Records(EHostRecordKind::Status).back().data, testing::HasSubstr(R"(<Device Number="2")"));
}

TEST_F(Manager, TheRequestTableIsSizedBeforeASavedDeviceUsesIt) {
    std::string devices;
    for (int number = 1; number <= 50; ++number) devices += fmt::format(R"(<Device Number="{}" Asks=""/>)", number);
    test::WriteFile("KorvelPI.xml", "<eRCD>" + Ours(devices) + "</eRCD>");
    manager_.Open();
    EXPECT_EQ(ipcam::GetCurlRequestExecutor().GetStatistics().size, 100U);
}

TEST_F(Manager, TheLoopSurvivesADeviceThatThrowsAndStillReleasesItsBuffer) {
    Configure(Ours(R"(<Device Number="3"/>)"));
    manager_.Post({Msg::Id::Data, KORVELPI::AsBytes("talk"), HostAddress::Make(3, 17)});
    manager_.Post({Msg::Id::StatusRequest, KORVELPI::AsBytes("?"), {}});
    const auto stop = ipcam::GetDelayedExecutor().ScheduleNow([this] { manager_.Close(); });
    manager_.Run();

    EXPECT_THAT(calls_, ElementsAre("3 talk to 17"));
    EXPECT_EQ(host_.CountLogs("Error 'no speaker' in the I/O service loop.", LogLevel::Error), 1);
    EXPECT_EQ(host_.Records(EHostRecordKind::Release).size(), 2U);
    EXPECT_EQ(Deltas(), 2U);
}

TEST_F(Manager, APassHandlesEveryQueuedHostMessageBeforeItsNetworkWork) {
    constexpr std::size_t kQueued = 3;
    for (std::size_t i = 0; i < kQueued; ++i) manager_.Post({Msg::Id::StatusRequest, KORVELPI::AsBytes("?"), {}});
    std::size_t deltasByTheFirstNetworkPass = 0;
    instance_.onPass = [&] {
        deltasByTheFirstNetworkPass = Deltas();
        manager_.Close();
    };
    manager_.Run();
    EXPECT_EQ(deltasByTheFirstNetworkPass, kQueued);
}

TEST_F(Manager, TheLoopSleepsWhileItWaitsForATimer) {
    Configure(Ours(R"(<Device Number="1"/>)"));
    ipcam::IDelayedExecution& tasks = ipcam::GetDelayedExecutor();
    int passes = 0;
    ipcam::TaskHandle counting;
    ipcam::IDelayedExecution::PostedWork count = [&] {
        ++passes;
        counting = tasks.Post(count);
        return false;
    };
    count();
    const auto stop = tasks.ScheduleAfter(100ms, [this] { manager_.Close(); });
    manager_.Run();
    EXPECT_LE(passes, 105);
}

TEST_F(Manager, DueTimersRunOneAtATimeWhileDescriptorsAreReadyButAllOnceASecondOrWhenTheWaitTimesOut) {
    constexpr int kDue = 3;
    struct Case {
        const char* what;
        std::optional<ScriptedWait> wait;
        std::chrono::nanoseconds sinceFullRun;
        int ran;
    };
    const Case cases[] = {
        {"ready within a second of the last full run", ScriptedWait{1, 0}, 999'999'999ns, 1},
        {"ready a second after the last full run", ScriptedWait{1, 0}, 1s, kDue},
        {"timed out", ScriptedWait{0, 0}, 0ns, kDue},
        {"nothing to wait on", std::nullopt, 0ns, kDue},
        {"failed", ScriptedWait{-1, EBADF}, 0ns, 1},
        {"interrupted", ScriptedWait{-1, EINTR}, 0ns, 0},
    };
    // With a device an idle pass sleeps a millisecond, not a second.
    Configure(Ours(R"(<Device Number="1"/>)"));
    Clock::Freeze({});
    ipcam::IDelayedExecution& tasks = ipcam::GetDelayedExecutor();
    ASSERT_FALSE(tasks.HasScheduled());

    std::vector<std::pair<std::string, int>> ran;
    std::vector<ipcam::TaskHandle> timers;
    std::deque<std::function<void()>> script;
    for (const Case& each : cases) {
        // A wait that times out runs what is due and starts the second anew.
        script.emplace_back([&] {
            timers.clear();
            instance_.wait = ScriptedWait{0, 0};
        });
        script.emplace_back([&] {
            Clock::Advance(each.sinceFullRun);
            ran.emplace_back(each.what, 0);
            for (int i = 0; i < kDue; ++i) timers.push_back(tasks.ScheduleNow([&] { ++ran.back().second; }));
            instance_.wait = each.wait;
        });
    }
    instance_.onPass = [&] {
        if (script.empty()) {
            timers.clear();
            instance_.wait.reset();
            return manager_.Close();
        }
        script.front()();
        script.pop_front();
    };
    manager_.Run();

    std::vector<std::pair<std::string, int>> expected;
    for (const Case& each : cases) expected.emplace_back(each.what, each.ran);
    EXPECT_THAT(ran, ElementsAreArray(expected));
    EXPECT_EQ(host_.CountLogs("select error 9", LogLevel::Error), 1);
}

TEST_F(Manager, StatisticsAreLoggedWhenTheyChangeOrHourly) {
    Clock::Freeze({});
    ipcam::CDelayedExecutor tasks;
    LoopStatistics statistics(tasks, ipcam::GetCurlRequestExecutor());
    const auto passAfter = [&](std::chrono::seconds pause, std::chrono::milliseconds length, bool timed) {
        host_.Clear();
        Clock::Advance(pause);
        const auto start = Clock::Steady();
        Clock::Advance(length);
        statistics.OnPassEnded(start, 1ms, timed);
        return host_.Logs();
    };
    const auto both =
        ElementsAre("Schedule queue - 0 performed, 0 queued, 0 waiting, 0 canceled, 0 max, 1024 limit.",
                    "Network request queue - 0 active, 0 max active, 0 in use, 0 low, 0 high, 0 size, 4096 limit.");

    EXPECT_THAT(passAfter(59s, 0ms, false), IsEmpty());
    EXPECT_THAT(passAfter(1s, 0ms, false), both);
    EXPECT_THAT(passAfter(60s, 33ms, true),
                ElementsAre("The processing loop performed 3 passes and took 32ms to process the data."));
    EXPECT_THAT(passAfter(60s, 34ms, true),
                ElementsAre("The processing loop has taken too long 1 times. The longest time was 33ms for 1 passes."));
    EXPECT_THAT(passAfter(3500s, 0ms, false), both);
}

}  // namespace
