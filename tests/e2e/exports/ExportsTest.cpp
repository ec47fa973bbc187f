/*
 * Checks the library at its outer edge: the symbols it exports and imports, the bytes it writes
 * into the host's structures, the files it keeps, and how it queues and returns the host's
 * buffers. Some tests run a whole Recorder, others call the library's functions directly to
 * control their order: Load, Open, Read on a thread of its own, Close, Unload. The FullQueue
 * fixture fills the queue from several threads before anything reads it, and its tests then end
 * that state in three different ways.
 */
#include <fmt/core.h>
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <future>
#include <sstream>

#include "e2e/recorder/Recorder.h"
#include "host/Document.h"
#include "support/Ffmpeg.h"
#include "support/FileSizeLimit.h"
#include "support/HeapInUse.h"
#include "support/ScriptedSockets.h"

namespace {

using namespace std::chrono_literals;
using test::Recorder;
using test::WaitUntil;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Posts that the queue takes before a poster has to wait.
constexpr std::size_t kQueueLimit = 5000;

// For tests that need a callback but do not look at the records.
std::int32_t Ignore(SHostRecord* /*record*/, std::uint64_t /*unused*/) {
    return 0;
}

/// `which` is an option of nm.
std::vector<std::string> DynamicSymbols(const std::string& which) {
    std::istringstream list(test::RunProgram(
        {"nm", "--dynamic", "--just-symbols", "--without-symbol-versions", which, test::ProductLibrary()}));
    // Splits the list at white space, which gives one entry per symbol.
    return {std::istream_iterator<std::string>(list), {}};
}

// An exact comparison: a helper that becomes visible by accident fails it as much as a missing
// function does.
TEST(Exports, AreSevenAndNothingElseCanClashWithTheHostsSymbols) {
    EXPECT_THAT(DynamicSymbols("--defined-only"),
                testing::UnorderedElementsAre("Load", "Unload", "Open", "Close", "Read", "Write", "IOCTL"));
}

TEST(Exports, TheLibraryLeavesTheHostsStreamsSignalsAndLocaleAlone) {
    const std::vector<std::string> used = DynamicSymbols("--undefined-only");
    // Makes sure that the list was read at all. With an empty list every count of zero below would
    // pass.
    EXPECT_THAT(used, testing::Contains("poll"));
    // The mangled names are std::cout, std::cerr, std::clog and std::locale::global.
    for (const char* symbol : {"stdout", "stderr", "printf", "__printf_chk", "puts", "perror", "_ZSt4cout", "_ZSt4cerr",
                               "_ZSt4clog", "signal", "sigaction", "setlocale", "_ZNSt6locale6globalERKS_"}) {
        EXPECT_EQ(std::ranges::count(used, symbol), 0) << symbol;
    }
}

TEST(Exports, LoadWritesItsWordsAndNothingElse) {
    const sim::Library library(test::ProductLibrary());
    SPluginLoadInfo info;
    // Fills the structure with a pattern, so that each byte that Load leaves alone can be told
    // from one it writes, even if it writes a zero.
    std::memset(&info, 0xEE, sizeof info);
    const SHostLoadInfo host{.callback = Ignore};
    ASSERT_EQ(library.Load(&host, &info), 0);
    library.Unload();

    // 13 words are 104 bytes, which the structure must not exceed for the copy to fit.
    std::array<std::uint64_t, 13> words{};
    std::memcpy(words.data(), &info, sizeof info);
    constexpr std::uint64_t kHosts = 0xEEEEEEEEEEEEEEEE;
    // In the last word only two bytes differ from the pattern. On a little-endian machine
    // 0xEEEEEEEE0101EEEE means that the bytes at offsets 98 and 99 were set to 1 and their
    // neighbours left alone.
    EXPECT_THAT(words, ElementsAre(kHosts, 0x410000, 0x1000068, 0x3000080, 0x2000010, 0x2000010, kHosts, kHosts, kHosts,
                                   kHosts, kHosts, kHosts, 0xEEEEEEEE0101EEEE));
}

TEST(Exports, OpenSendsTheModuleThenTheStatusAndSavesItWithoutThePassword) {
    ::setenv("KORVELPI_DEFAULT_PASSWORD", "9153", 1);
    ::setenv("KORVELPI_PASSWORD_MARKER", "too-long", 1);
    // The variables are set before the library starts and removed right after, so that no later
    // test inherits them.
    const Recorder recorder;
    ::unsetenv("KORVELPI_DEFAULT_PASSWORD");
    ::unsetenv("KORVELPI_PASSWORD_MARKER");

    EXPECT_THAT(
        recorder.Documents(EHostRecordKind::Status),
        ElementsAre(
            R"(<?xml ?><eRCD Delta="0"><Modules><Module Name="KorvelPI" ID="4259840" Version="26.1.3.0" /></Modules></eRCD>)",
            R"(<?xml ?><eRCD Delta="0"><Devices ID="4259840" Description="Korvel" MaxDevices="255" )"
            R"(DefaultUsername="admin" DefaultPassword="9153" SupportsInitialInfo="-1" SupportsSerialPTZ="-1" )"
            R"(SupportsCertValidation="1" HttpConfigOptions="2,1,3,4" SupportsMetadata="1" DefaultPort="80">)"
            R"(<OEM Description="Marlo HD encoder" DefaultUsername="" DefaultPassword="" SupportsInitialInfo="-1" />)"
            R"(<OEM Description="Brenmar Vision" DefaultUsername="" DefaultPassword="" SupportsInitialInfo="-1" />)"
            R"(</Devices><Analytics ID="4259840" /></eRCD>)"));
    // The host is sent the password, but the file on disk must not hold it.
    EXPECT_THAT(test::ReadFile("KorvelPI.xml"), testing::AllOf(HasSubstr("MaxDevices"), Not(HasSubstr("9153"))));
    // The log names the variable with the unusable value, but never the value itself.
    EXPECT_EQ(recorder.CountLogs("KORVELPI_PASSWORD_MARKER", 75), 1);
    EXPECT_EQ(recorder.CountLogs("too-long"), 0);
}

TEST(Exports, OnlyOurDataIsAcceptedAndEachBufferComesBackOnce) {
    Recorder recorder;
    // The module's ID 4259840 is 0x410000. With a device part behind it, as in 0x410117, the
    // address is accepted, and without one refused; under 0x420000 it is the other way round.
    const std::pair<std::uint64_t, bool> addresses[] = {
        {0, true}, {0x410117, true}, {0x420000, true}, {0x410000, false}, {0x420100, false}};
    for (const auto& [address, accepted] : addresses) {
        EXPECT_EQ(recorder.Host().Write(address, "<eRCD/>"), accepted) << std::hex << address;
    }
    EXPECT_FALSE(recorder.Host().Write(0, ""));
    EXPECT_FALSE(recorder.Host().Configure(""));

    char document[] = "<eRCD/>";
    const SHostIoctlRequest otherType{.type = 1, .length = sizeof document, .data = document};
    // The 7 is a mark. It must still be there afterwards, as a request of another type is none of
    // the driver's business and gets no answer.
    SHostIoctlResult result{.accepted = 7};
    recorder.Host().Exports().IOCTL(&otherType, &result);
    EXPECT_EQ(result.accepted, 7U);
    recorder.Sync();
}

TEST(Exports, BadDocumentsAreLoggedAndSurvived) {
    Recorder recorder;
    recorder.expectLoopErrors = true;
    std::string deep;
    // 200000 open elements would exhaust the stack of a parser that recursed without a limit.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    recorder.Host().Configure(R"(<eRCD Delta="1"><Devices)");
    recorder.Host().Configure(deep);
    recorder.Host().Command("<eRCD><PTZ></eRCD>");
    // The identifier holds printf directives. The log must show them as plain text, which fails if
    // the line is ever used as a format string.
    recorder.Host().Command(R"(<eRCD><Storage><Reservation GUID="%s%n" ReserveGB="1"/></Storage></eRCD>)");
    recorder.Sync();

    EXPECT_EQ(recorder.CountLogs("config xml document error ", 75), 2);
    EXPECT_EQ(recorder.CountLogs("write xml document error Error reading end tag.", 75), 1);
    EXPECT_EQ(recorder.CountLogs("RimVault - Storage reservation GUID %s%n space 1", 0), 1);
    EXPECT_EQ(recorder.CountLogs("Error 'invalid uuid string' in the I/O service loop.", 75), 1);
}

TEST(Exports, ADamagedSavedFileIsLoggedAndTheStatusStillSent) {
    // A wrong root element, a file cut short and an empty one.
    for (const char* content : {"<other/>", "<eRCD><Devices", ""}) {
        Recorder recorder(Recorder::Starts::Later);
        // Written between construction and Start, so that the damaged file is there when the
        // driver first looks for it.
        test::WriteFile("KorvelPI.xml", content);
        recorder.Start();
        EXPECT_EQ(recorder.CountLogs("KorvelPI.xml is damaged", 75), 1) << content;
        EXPECT_TRUE(recorder.Status().Find("Analytics")) << content;
    }
}

TEST(Exports, TheSavedFileIsReplacedWholeOrNotAtAll) {
    const auto saved = [](int number) {
        return fmt::format(R"(<?xml ?><eRCD><Devices ID="4259840">)"
                           R"(<Device Number="{}" Enabled="0" ipAddress="127.0.0.1"/></Devices></eRCD>)",
                           number);
    };
    const std::string newer = saved(2);
    // What an interrupted save leaves: the whole side file, one cut short, one cut inside its declaration.
    const std::pair<std::string, int> cases[] = {{newer, 2}, {newer.substr(0, newer.size() - 7), 1}, {"<?xm", 1}};
    for (const auto& [pending, survivor] : cases) {
        Recorder recorder(Recorder::Starts::Later);
        test::WriteFile("KorvelPI.xml", saved(1));
        test::WriteFile("KorvelPI.xml.pending", pending);
        recorder.Start();
        EXPECT_TRUE(recorder.Device(survivor)) << pending;
        // 3 - survivor is the other of the devices 1 and 2.
        EXPECT_FALSE(recorder.Device(3 - survivor)) << pending;
        EXPECT_THAT(test::ReadFile("KorvelPI.xml"), HasSubstr(fmt::format(R"(Device Number="{}")", survivor)));
    }

    Recorder recorder;
    recorder.Configure(R"(<Device Number="1" Enabled="0" ipAddress="127.0.0.1"/>)");
    const std::string good = test::ReadFile("KorvelPI.xml");
    {
        // No file may grow beyond 64 bytes in this block, so the save breaks off in the middle.
        // The old file must be untouched while the limit still holds.
        const test::FileSizeLimit full(64);
        recorder.Configure(R"(<Device Number="2" Enabled="0" ipAddress="127.0.0.1"/>)");
        EXPECT_EQ(test::ReadFile("KorvelPI.xml"), good);
    }
    // The failed save costs only the file: the new device is in use all the same.
    EXPECT_TRUE(recorder.Device(2));
    // 27 is EFBIG on Linux, the error for a file beyond the size limit.
    EXPECT_GE(recorder.CountLogs("KorvelPI.xml was not saved: write error 27 - ", 75), 1);
    EXPECT_FALSE(std::filesystem::exists("KorvelPI.xml.pending"));
}

// Closing the library destroys its statics in the same order as the end of the process does.
TEST(Exports, AHostThatForgetsUnloadStillHasTheStateSaved) {
    const test::TempDir directory;
    test::WriteFile("KorvelPI.xml", R"(<eRCD><Devices ID="4259840">)"
                                    R"(<Device Number="1" Enabled="1" ipAddress="127.0.0.1"/></Devices></eRCD>)");
    {
        // Lives in a block of its own because its destructor has to close the library before the
        // file is checked.
        const sim::Library library(test::ProductLibrary());
        SPluginLoadInfo info{};
        const SHostLoadInfo host{.callback = Ignore};
        ASSERT_EQ(library.Load(&host, &info), 0);
        library.Open();
    }
    EXPECT_THAT(test::ReadFile("rimvault_KorvelPI.xml"), HasSubstr("eRCD"));
}

// Within one mapping of the library, so that what Unload leaves cannot be freed by the library's own end.
TEST(Exports, UnloadGivesBackWhatLoadAndTheDevicesTook) {
    const test::TempDir directory;
    // Takes the connections and never answers, so that requests are still running when the driver goes.
    const test::ScriptedListener camera;
    // Keeps the accepted connections open. Closing them would end the requests that should still
    // be running at Unload.
    std::vector<test::ScriptedConnection> connections;
    const sim::Library library(test::ProductLibrary());
    std::string configuration = sim::DevicesConfiguration(fmt::format(
        R"(<Device Number="1" Enabled="1" ipAddress="127.0.0.1" Port="{}" HttpConfig="1" username="u" password="p"/>)",
        camera.Port()));
    const auto run = [&] {
        SPluginLoadInfo info{};
        const SHostLoadInfo host{.callback = Ignore};
        ASSERT_EQ(library.Load(&host, &info), 0);
        library.Open();
        std::thread reader(library.Read);
        const SHostIoctlRequest request{
            .type = 2, .length = static_cast<std::uint32_t>(configuration.size()), .data = configuration.data()};
        SHostIoctlResult result{};
        library.IOCTL(&request, &result);
        EXPECT_EQ(result.accepted, 1U);
        // Goes on only when the device's connection has arrived, so that each round is shut down
        // with a request under way.
        EXPECT_TRUE(WaitUntil([&] {
            std::optional<test::ScriptedConnection> connection = camera.Accept();
            if (connection) connections.push_back(std::move(*connection));
            return connection.has_value();
        }));
        // Close makes Read return, the join waits for that, and only then may Unload take away
        // what Read was using.
        library.Close();
        reader.join();
        library.Unload();
    };

    // The first rounds pay for what is allocated once and kept, so they run before the
    // measurement.
    for (int round = 0; round < 2; ++round) run();
    const std::size_t before = test::HeapInUse();
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) run();
    const auto grown = static_cast<std::ptrdiff_t>(test::HeapInUse() - before);
    // Allows 5 * 1024 bytes for five rounds, which leaves room for the test's own list of
    // connections but not for a device that is left behind each time.
    EXPECT_LT(grown, kRounds * 1024);
}

/// Several of the host's threads posting against a queue that nobody reads yet.
class FullQueue : public testing::Test {
protected:
    // 4 * 2000 = 8000 posts, more than the 5000 that fit, so some posters are bound to wait.
    static constexpr int kThreads = 4;
    static constexpr int kPostsEach = 2000;

    void SetUp() override {
        host_.Open();
        for (int i = 0; i < kThreads; ++i) {
            posters_.push_back(std::async(std::launch::async, [this, i] {
                for (int n = 0; n < kPostsEach; ++n) {
                    // Half of the threads send configurations and half send data, so both ways
                    // into the queue are blocked. Refused posts are not counted.
                    accepted_ += (i % 2 == 0 ? host_.Configure("<eRCD/>") : host_.Write(0x410911, "talk")) ? 1 : 0;
                }
            }));
        }
        // The tests start with a full queue and with posters waiting or about to.
        ASSERT_TRUE(WaitUntil([this] { return accepted_ >= kQueueLimit; }));
    }

    void OnRecord(const SHostRecord& record) {
        if (sim::TextOf(record) == "The plug-in appears to have stalled.") ++stalls_;
        if (sim::TextOf(record) == "Plug-in Read thread exiting.") ++exits_;
    }

    test::TempDir directory_;
    std::atomic<std::size_t> accepted_ = 0;
    std::atomic<int> stalls_ = 0;
    std::atomic<int> exits_ = 0;
    // Declared after the counters, which its callback changes, so that it is destroyed before
    // them.
    sim::Host host_{test::ProductLibrary(), [this](const SHostRecord& record) { OnRecord(record); }};
    // Last, so destroyed first: a future from std::async waits for its thread in its destructor,
    // and the threads use the host. Clearing the list in a test waits for them in the same way.
    std::vector<std::future<void>> posters_;
};

TEST_F(FullQueue, PostersWaitUntilTheLoopMakesRoom) {
    // A short wait for something that must not happen: no post gets in beyond the limit.
    EXPECT_FALSE(WaitUntil([this] { return accepted_ > kQueueLimit; }, 100ms));
    host_.StartReading();
    posters_.clear();
    // Nothing was refused; the posters only had to wait.
    EXPECT_EQ(accepted_, kThreads * kPostsEach);
    EXPECT_TRUE(WaitUntil([this] { return host_.LentBuffers() == 0; }));
    host_.Close();
    EXPECT_EQ(exits_, 1);
    // The stall is reported once, however many posts had to wait.
    EXPECT_EQ(stalls_, 1);
    EXPECT_EQ(host_.StrayReleases(), 0);
}

TEST_F(FullQueue, CloseRefusesWaitingPostersAndUnloadReleasesTheRest) {
    host_.Close();
    posters_.clear();
    // The waiting posts came back refused, so the count stays at the limit.
    EXPECT_EQ(accepted_, kQueueLimit);
    EXPECT_EQ(host_.LentBuffers(), kQueueLimit);

    // Called on the test's own thread, so it has to return by itself after Close. What is still
    // queued is left to Unload.
    host_.Exports().Read();
    EXPECT_EQ(exits_, 1);
    host_.Unload();
    EXPECT_EQ(host_.LentBuffers(), 0U);
    EXPECT_EQ(host_.StrayReleases(), 0);
}

TEST_F(FullQueue, UnloadStopsARunningReadUnderThePosters) {
    host_.StartReading();
    // More posts than the queue holds can be accepted only if Read is already taking some out, so
    // the loop is certainly running.
    ASSERT_TRUE(WaitUntil([this] { return accepted_ > kQueueLimit; }));
    // Neither Close nor a join comes first. The exit line must have been logged by the time this
    // returns, so Unload itself has to wait for Read.
    host_.Exports().Unload();
    EXPECT_EQ(exits_, 1);
    posters_.clear();
    EXPECT_EQ(host_.LentBuffers(), 0U);
    EXPECT_EQ(host_.StrayReleases(), 0);
    // A post after Unload is refused, with no loop left to take it.
    EXPECT_FALSE(host_.Configure("<eRCD/>"));
}

}  // namespace
