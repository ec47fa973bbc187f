/// The engine with its real link to the host and its real state file.
#include <fmt/format.h>

#include <future>

#include "Partners.h"
#include "plugin/host/HostRecords.h"
#include "psfile/PsFile.h"
#include "rimvault/DiskWorker.h"
#include "rimvault/RimVault.h"
#include "rimvault/RimVaultServerImpl.h"
#include "rimvault/RimVaultStateFile.h"
#include "rimvault/download/PsFileStore.h"
#include "support/EventLoop.h"
#include "support/HostCapture.h"
#include "support/TempDir.h"

namespace test {
namespace {

using ipcam::EDeviceConnection;
using KORVELPI::Clock;
using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using Operation = ipcam::RetrieveOperationPtr;

// Fixture with devices 1 and 2 recording and connected at a frozen 10:00:00. Tests play the host
// and the devices by calling the engine directly, then read the results from the fake plug-in, the
// captured host events and the state file.
class Engine : public testing::Test {
protected:
    Engine() {
        Clock::Freeze(At("10:00:00"));
        Reload();
        Report(1, EDeviceConnection::Connected);
        Report(2, EDeviceConnection::Connected);
    }

    // Stands for a restart: the state file carries over, the fake devices do not. A new engine has
    // heard of no connection, so it starts nothing until Report says Connected.
    void Reload() {
        engine_.reset();
        engine_.emplace(server_, store_, plugIn_, ipcam::GetDelayedExecutor());
        for (const std::uint32_t number : {1U, 2U}) Add(number);
    }
    // Assigning {} replaces any earlier device of that number, so counts in started, logs and
    // downloads begin again after each Reload.
    void Add(std::uint32_t number) {
        plugIn_.devices[number] = {};
        EXPECT_TRUE(engine_->OnDeviceRecording({number, kOwnId}));
    }
    // The report bears the frozen clock's time, so a test sets the edges of a gap by calling
    // loop_.Advance between two reports. The pass runs what the engine has queued in answer.
    void Report(std::uint32_t number, EDeviceConnection state) {
        engine_->OnDeviceConnectionChanged({number, kOwnId}, state, Clock::Wall());
        loop_.Pass();
    }
    // Both reports carry the same time, yet a gap results because its start is set ten seconds
    // before the loss: at 10:00:00 it runs from 09:59:50 to 10:00:00.
    void Outage(std::uint32_t number) {
        Report(number, EDeviceConnection::Disconnected);
        Report(number, EDeviceConnection::Connected);
    }
    /// An operation of the first device that has started and asked for space.
    Operation Reserve() {
        Outage(1);
        const Operation operation = First().started.at(0);
        engine_->OnReservationRequest(operation->guid, 1);
        return operation;
    }
    // Plays the host's answer to a reservation request. The output directory reaches the operation
    // only here.
    void Grant(const Operation& operation) { engine_->DownloadGap(operation->guid, "tmp/a", "out"); }

    BackfillDevice& First() { return plugIn_.devices.at(1); }
    BackfillDevice& Second() { return plugIn_.devices.at(2); }
    // Counts the documents sent to the host that give a reservation back. The count runs over the
    // whole test, so expectations build on one another.
    std::ptrdiff_t Releases() const {
        return std::ranges::count_if(host_.Events(),
                                     [](auto& text) { return text.find("Command=\"3\"") != text.npos; });
    }
    // The order matters: the pass lets queued work reach the disk worker, Finish waits for the
    // worker, and only then does the file show the latest state.
    std::string SavedState() {
        loop_.Pass();
        ipcam::GetDiskWorker().Finish();
        return ReadFile("rimvault_KorvelPI.xml");
    }

    TempDir directory_;
    HostCapture host_;
    EventLoop loop_;
    FakePlugIn plugIn_;
    // The text goes through "%s" so that a percent sign inside it is not read as a format
    // directive.
    ipcam::CRimVaultServerImpl server_{ipPlugin::SendXmlDocument, [](LogLevel level, const std::string& text) {
                                           ipPlugin::Log(level, "%s", text.c_str());
                                       }};
    ipcam::CRimVaultStateFile store_{plugIn_};
    // Declared last and so destroyed first, while the server, store and plug-in it was given still
    // exist.
    std::optional<ipcam::CRimVault> engine_;
};

TEST_F(Engine, AnOutageIsReservedDownloadedAndReleased) {
    Report(1, EDeviceConnection::Disconnected);
    loop_.Advance(1min);
    // The second loss report, at 10:01:00, must not move the start of the gap: it stays tied to
    // the first loss at 10:00:00.
    Outage(1);
    ASSERT_EQ(First().started.size(), 1U);
    const Operation operation = First().started[0];
    const std::string guid = ipcam::FormatGuid(operation->guid);
    // The form of a random (version 4) UUID: the third group starts with 4, the fourth with 8, 9,
    // a or b.
    EXPECT_THAT(guid, testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_EQ(std::tie(operation->gapStart, operation->gapEnd), std::tuple(At("09:59:50"), At("10:01:00")));
    // The operation is on disk as soon as it runs, which is what lets a restart resume it.
    EXPECT_THAT(SavedState(), HasSubstr(guid));

    // The log tells the 700 GB wanted, while the document to the host asks for 512, the upper
    // limit.
    engine_->OnReservationRequest(operation->guid, 700);
    EXPECT_THAT(First().logs.back(), HasSubstr("reservation of 700 GB"));
    Grant(operation);
    EXPECT_EQ(First().downloads, 1);
    EXPECT_EQ(operation->outputDirectory, "out");
    EXPECT_TRUE(std::filesystem::is_directory("tmp/a"));

    engine_->OnOperationCompleted(operation);
    const std::string head = R"(<eRCD><Storage ID="327680"><Reservation GUID=")" + guid;
    // Exactly two documents in this order: one request and one release. The download itself sends
    // the host nothing.
    EXPECT_THAT(host_.Events(), ElementsAre(HasSubstr(head + R"(" Command="4" ReserveGB="512" />)"),
                                            HasSubstr(head + R"(" Command="3" />)")));
    EXPECT_EQ(First().logs.back(), "50 RimVault - operation " + guid + " completed successfully");
    EXPECT_EQ(host_.CountLogs("RimVault - all operations completed."), 1);
    EXPECT_THAT(SavedState(), EndsWith("<eRCD/>\n"));
}

TEST_F(Engine, OnlyItsOwnRecordingDevicesAreBackfilled) {
    // Known to the plug-in but never announced to the engine, so its outage below must start
    // nothing.
    plugIn_.devices[3];
    // Refused in turn: a device already added, a device with another owner's id, and one the
    // plug-in does not know.
    EXPECT_FALSE(engine_->OnDeviceRecording({1, kOwnId}));
    EXPECT_FALSE(engine_->OnDeviceRecording({3, kOwnId + 1}));
    EXPECT_FALSE(engine_->OnDeviceRecording({4, kOwnId}));
    Outage(3);
    EXPECT_THAT(plugIn_.devices[3].started, IsEmpty());
}

// The same course for three kinds of failure: attempt 1 fails, the retry comes 30 seconds later,
// attempt 2 fails and ends the operation, and the waiting device gets its turn.
TEST_F(Engine, AFailureIsRetriedOnceAndThenTheNextDeviceRuns) {
    // A plain file, so that creating the directory "file/tmp" beneath it must fail.
    WriteFile("file", "");
    const std::pair<std::string, std::function<void(const Operation&)>> failures[] = {
        {"4 attempting to downloading", [this](auto& op) { engine_->OnOperationFailed(op, "downloading", 4); }},
        {"0 attempting to reserving disk space", [this](auto& op) { engine_->OnReservationFailed(op->guid); }},
        {"20 attempting to creating the temporary directory",
         [this](auto& op) { engine_->DownloadGap(op->guid, "file/tmp", "out"); }},
    };
    for (const auto& [text, fail] : failures) {
        // Only the fakes are cleared. The engine runs on through all three cases, so each case has
        // to leave it idle.
        First() = Second() = {};
        const Operation operation = Reserve();
        fail(operation);
        EXPECT_THAT(First().logs.back(), EndsWith(text + ". Attempt number 1 failed. The operation will be retried."));
        // One second short of the 30-second delay, nothing may have started again. The next second
        // brings the retry.
        loop_.Advance(29s);
        EXPECT_EQ(First().started.size(), 1U);
        loop_.Advance(1s);
        // The retry reuses the same operation object, with its guid and attempt count, instead of
        // making a new one.
        EXPECT_THAT(First().started, ElementsAre(operation, operation));

        // Operations run one at a time across devices: the second device's gap waits while the
        // first one's retry is running.
        Outage(2);
        EXPECT_THAT(Second().started, IsEmpty());
        engine_->OnReservationRequest(operation->guid, 1);
        fail(operation);
        EXPECT_THAT(First().logs.back(),
                    AllOf(StartsWith("75 "), EndsWith(". Retry limit has been exceeded. This operation has failed.")));
        loop_.Advance(1s);
        ASSERT_EQ(Second().started.size(), 1U) << text;
        // Leaves no operation running, so the next case can start its own at once.
        engine_->OnOperationCompleted(Second().started[0]);
        EXPECT_EQ(First().downloads, 0);
    }
    // Six failures, two releases. DownloadGap is called in the last case alone, so only there had
    // the host granted space that must be given back.
    EXPECT_EQ(Releases(), 2);
}

TEST_F(Engine, AGapThatCanNeverBeFilledFailsAtOnceWithoutARetry) {
    const Operation operation = Reserve();
    Grant(operation);
    // Queues a second operation, to show that the failure frees the engine for the next device.
    Outage(2);
    engine_->OnOperationNotFilled(operation, "left the gap unfilled on channel 1");
    EXPECT_EQ(First().logs.back(), "75 RimVault - operation " + ipcam::FormatGuid(operation->guid) +
                                       " left the gap unfilled on channel 1. This operation has failed.");
    EXPECT_EQ(Releases(), 1);
    // A repeated report on an operation that has ended is ignored. Acting on it would release the
    // same reservation twice.
    engine_->OnOperationNotFilled(operation, "left the gap unfilled on channel 1");
    EXPECT_EQ(Releases(), 1) << "no longer running";

    loop_.Advance(1s);
    ASSERT_EQ(Second().started.size(), 1U);
    engine_->OnOperationCompleted(Second().started[0]);
    EXPECT_EQ(host_.CountLogs("RimVault - all operations completed."), 1);
    // The full retry delay passes, and the first device still has only its one start.
    loop_.Advance(30s);
    EXPECT_EQ(First().started.size(), 1U);
    EXPECT_THAT(SavedState(), EndsWith("<eRCD/>\n"));
}

// A disconnection gives the space back and pauses the operation without counting as a failure.
// Reconnecting starts it again at once, with no 30-second wait.
TEST_F(Engine, ALostConnectionCostsNoAttempt) {
    const Operation operation = Reserve();
    Grant(operation);
    Report(1, EDeviceConnection::Disconnected);
    EXPECT_EQ(Releases(), 1);
    EXPECT_THAT(First().logs.back(), EndsWith("attempt count unchanged (0). Will resume on reconnect."));
    // The device's own failure report arrives after the interruption. It must be ignored, or the
    // attempt count would become 1.
    engine_->OnOperationFailed(operation, "downloading", 4);

    Report(1, EDeviceConnection::Connected);
    EXPECT_THAT(First().started, ElementsAre(operation, operation));
    EXPECT_EQ(operation->attempts, 0);
}

// A grant counts only between the operation's request and its download. At other times the space
// of a known operation goes straight back to the host.
TEST_F(Engine, OnlyTheAwaitedGrantDownloadsAndStaleOnesAreReleased) {
    const Operation operation = Reserve();
    Report(1, EDeviceConnection::Disconnected);
    Grant(operation);
    EXPECT_EQ(Releases(), 1) << "interrupted";

    Report(1, EDeviceConnection::Connected);
    Grant(operation);
    // A refusal is stale here too: the new search has not asked for space yet, so it must not cost
    // an attempt.
    engine_->OnReservationFailed(operation->guid);
    EXPECT_EQ(Releases(), 2) << "searching again";
    EXPECT_EQ(First().downloads, 0);

    engine_->OnReservationRequest(operation->guid, 1);
    Grant(operation);
    // A repeated grant is neither downloaded again nor released, because the release would name
    // the reservation the running download is using.
    Grant(operation);
    EXPECT_EQ(Releases(), 2) << "repeated";
    EXPECT_EQ(First().downloads, 1);

    engine_->OnOperationCompleted(operation);
    Grant(operation);
    // Two more than before: one release for completing the operation and one for the grant that
    // came after it.
    EXPECT_EQ(Releases(), 4) << "finished";
    // A guid the engine does not know gets no release, since that reservation may belong to
    // someone else.
    engine_->DownloadGap(ipcam::MakeRandomGuid(), "tmp", "out");
    EXPECT_EQ(Releases(), 4) << "someone else's";
}

// Unlike a lost connection, disabling uses up an attempt, so the second time ends the operation
// and removes it from the state file.
TEST_F(Engine, DisablingCostsAnAttemptAndLetsOthersRun) {
    const Operation operation = Reserve();
    Outage(2);
    const auto disable = [this] {
        First().disabled = true;
        engine_->OnDeviceDisabled(1);
        First().disabled = false;
        loop_.Advance(1s);
    };
    disable();
    EXPECT_THAT(First().logs.back(),
                EndsWith("disabled the device. Attempt number 1 failed. The operation will be retried."));
    engine_->OnOperationCompleted(Second().started.at(0));

    // The connection report brings the retry forward: about two seconds have passed since the
    // failure, not 30.
    Report(1, EDeviceConnection::Connected);
    loop_.Advance(1s);
    EXPECT_THAT(First().started, ElementsAre(operation, operation));
    disable();
    EXPECT_THAT(SavedState(), Not(HasSubstr(ipcam::FormatGuid(operation->guid))));
}

TEST_F(Engine, ADeletedDeviceLeavesNoReservationAndNoGap) {
    Grant(Reserve());
    Outage(2);
    engine_->OnDeviceDeleted({1, kOwnId});
    plugIn_.devices.erase(1);
    // A late report on a deleted device must neither look it up in the plug-in nor release its
    // reservation again.
    engine_->OnDeviceDisabled(1);
    EXPECT_EQ(Releases(), 1);
    EXPECT_FALSE(engine_->IsDeviceRecording(1));
    loop_.Pass();
    engine_->OnOperationCompleted(Second().started.at(0));

    // The same number added anew starts with a clean slate: the old operation and its gap must not
    // come back.
    Add(1);
    Report(1, EDeviceConnection::Connected);
    EXPECT_THAT(First().started, IsEmpty());
}

/// Recordings as attempts leave them, in a zone two hours ahead of UTC all year.
class SideFiles : public Engine {
protected:
    // The old value is copied into a string because setenv may invalidate the pointer from getenv.
    // In a POSIX zone the sign is reversed, so "-2" means two hours ahead of UTC.
    SideFiles() : zone_(std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt) {
        ::setenv("TZ", "XST-2", 1);
    }
    ~SideFiles() override {
        // An unset TZ and an empty one mean different things, so a variable that was missing is
        // removed again, not set to nothing.
        if (zone_) {
            ::setenv("TZ", zone_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }

    /// That many pictures, a quarter of a second apart.
    static void Record(const std::string& path, std::uint32_t pictures) {
        std::array<_PSFILE_STREAM_DESC, psfile::kStreamCount> streams{};
        streams[0] = {.type = psfile::StreamType::H264, .id = psfile::kFirstVideoStreamId};
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        _PSFILE file;
        ASSERT_EQ(psfile_create(file, path, {}, streams), psfile::Result::Ok);
        for (std::uint32_t number = 0; number < pictures; ++number) {
            WritePicture(file, number);
        }
        ASSERT_EQ(psfile_close(file), psfile::Result::Ok);
    }
    static void WritePicture(_PSFILE& file, std::uint32_t number) {
        const std::string body(100, 'x');
        _PSFILE_PACKET packet{.kind = number == 0 ? psfile::FrameKind::Sync : psfile::FrameKind::Predicted,
                              .payload = KORVELPI::AsBytes(body)};
        // Times start at 10:00:05 whatever the file's name says: three pictures end at 10:00:05.5,
        // eight at 10:00:06.75.
        psfile_packet_set_time(packet, At("10:00:05") + number * 250ms);
        ASSERT_EQ(psfile_write_packet(file, packet), psfile::Result::Ok);
    }
    /// None when it cannot be read.
    static std::optional<std::uint64_t> FramesOf(const std::string& path) {
        _PSFILE file;
        // An empty optional equals no count, so an unreadable recording fails the comparison
        // instead of passing as zero frames.
        if (psfile_open(file, path) != psfile::Result::Ok) return std::nullopt;
        return psfile_get_frame_count(file, psfile::kWholeFile);
    }
    static bool HasSideFile(const std::string& name) {
        return std::filesystem::exists(name + ".pending") || std::filesystem::exists(name + ".pendingi");
    }
    /// After a restart, the search of the operation fails before the host has granted space again.
    void GiveUpAfterARestart(const Operation& operation) {
        // Expects an operation that has failed exactly once. The saved count makes the failure
        // below its second, which is the last.
        Reload();
        Report(1, EDeviceConnection::Connected);
        ASSERT_EQ(First().started.size(), 1U);
        const Operation resumed = First().started[0];
        ASSERT_EQ(std::tie(resumed->guid, resumed->gapStart, resumed->outputDirectory),
                  std::tie(operation->guid, operation->gapStart, ""));
        engine_->OnOperationFailed(resumed, "searching", 7);
        EXPECT_THAT(First().logs.back(), EndsWith("Retry limit has been exceeded. This operation has failed."));
        loop_.Pass();
        // Settling side files is work for the disk worker, so callers may look at the files only
        // after this wait.
        ipcam::GetDiskWorker().Finish();
    }

private:
    std::optional<std::string> zone_;
};

// The order must match kEndNames, which is indexed by these values.
enum class EEnd { Completed, GivenUp, NotFilled, DeviceDeleted };

class OperationEnd : public SideFiles, public testing::WithParamInterface<EEnd> {};

// Killed attempts left each name with three pictures and eight beside it.
TEST_P(OperationEnd, SettlesWhatKilledAttemptsLeftBesideTheRecordingsOfItsDeviceOnly) {
    // The gap runs from 12:00:03 to 12:00:13 local time, and a replay begins at the key picture before it.
    loop_.Advance(13s);
    // The first name reads 11:59:58 local time, five seconds before the gap, and covers a replay
    // that starts at an earlier key picture.
    const std::vector<std::string> own = {"out/2026/12/19/11/5958-00410180e.ps", "out/2026/12/19/12/0005-00410102e.ps"};
    // Same second and same directory as a recording of the device, but one name differs in the
    // device field (02 for 01) and the other in the owner field (0042 for 0041).
    const std::vector<std::string> others = {"out/2026/12/19/12/0005-00410280e.ps",
                                             "out/2026/12/19/12/0005-00420180e.ps"};
    for (const auto* names : {&own, &others}) {
        for (const std::string& name : *names) {
            Record(name, 3);
            Record(name + ".pending", 8);
        }
    }
    const Operation operation = Reserve();
    Grant(operation);
    switch (GetParam()) {
    case EEnd::Completed:
        engine_->OnOperationCompleted(operation);
        break;
    case EEnd::GivenUp:
        engine_->OnOperationFailed(operation, "downloading", 4);
        loop_.Advance(30s);
        engine_->OnOperationFailed(operation, "downloading", 4);
        EXPECT_THAT(First().logs.back(), EndsWith("Retry limit has been exceeded. This operation has failed."));
        break;
    case EEnd::NotFilled:
        engine_->OnOperationNotFilled(operation, "left the gap unfilled on channel 1");
        break;
    case EEnd::DeviceDeleted:
        engine_->OnDeviceDeleted({1, kOwnId});
        plugIn_.devices.erase(1);
        break;
    }
    loop_.Pass();
    ipcam::GetDiskWorker().Finish();

    for (const std::string& name : own) {
        // The side file with eight pictures has replaced the recording with three, and nothing is
        // left beside it.
        EXPECT_EQ(FramesOf(name), 8U) << name;
        EXPECT_FALSE(HasSideFile(name)) << name;
    }
    for (const std::string& name : others) {
        EXPECT_EQ(FramesOf(name), 3U) << name;
        EXPECT_EQ(FramesOf(name + ".pending"), 8U) << name;
    }
}

constexpr std::array kEndNames = {"Completed", "GivenUp", "NotFilled", "DeviceDeleted"};

// GoogleTest finds this by the enum's namespace and prints the name of a parameter instead of its
// raw bytes.
void PrintTo(EEnd end, std::ostream* out) {
    *out << kEndNames.at(static_cast<std::size_t>(end));
}

// Forms the last part of each test's name, which GoogleTest requires to be unique and made of
// letters, digits and underscores.
std::string NameOf(const testing::TestParamInfo<EEnd>& end) {
    return kEndNames.at(static_cast<std::size_t>(end.param));
}

INSTANTIATE_TEST_SUITE_P(Engine, OperationEnd,
                         testing::Values(EEnd::Completed, EEnd::GivenUp, EEnd::NotFilled, EEnd::DeviceDeleted), NameOf);

TEST_F(SideFiles, ADeletedDeviceClosesItsLastRecordingBeforeItsSideFilesAreSettled) {
    loop_.Advance(13s);
    const std::string name = "out/2026/12/19/12/0005-00410102e.ps";
    Record(name, 3);
    const Operation operation = Reserve();
    Grant(operation);
    // The device's download has filed two of its eight pictures beside the earlier three.
    ipcam::CPsFileStore store("out", kOwnId, 1, 2);
    ASSERT_TRUE(store.Open(At("10:00:05"), std::vector<ipcam::SMediaStreamInfo>(1)));
    const std::string body(100, 'x');
    for (std::uint32_t number = 0; number < 2; ++number) {
        store.Write(KORVELPI::AsBytes(body), At("10:00:05") + number * 250ms, psfile::FrameKind::Predicted);
    }

    // The recording is still open with two pictures. Settling it already within this call would
    // miss the six that follow.
    engine_->OnDeviceDeleted({1, kOwnId});
    // Destroyed once the engine has been told, the device's download files the rest and closes its recording.
    bool closed = false;
    // Queued before the loop passes, so settling has to line up behind the close. The job uses
    // locals by reference, and Finish below waits for it before they go away.
    ipcam::GetDiskWorker().Post([&] {
        for (std::uint32_t number = 2; number < 8; ++number) {
            store.Write(KORVELPI::AsBytes(body), At("10:00:05") + number * 250ms, psfile::FrameKind::Predicted);
        }
        closed = store.Close();
    });
    plugIn_.devices.erase(1);
    loop_.Pass();
    ipcam::GetDiskWorker().Finish();
    EXPECT_TRUE(closed);
    EXPECT_EQ(FramesOf(name), 8U);
    EXPECT_FALSE(HasSideFile(name));
}

// Each piece that is filed moves the gap's start on, and the state file keeps where it has moved to.
TEST_F(SideFiles, TheEndOfAnOperationSettlesItsWholeGapHoweverFarItsStartMovedAndAcrossARestart) {
    loop_.Advance(13s);
    const std::string name = "out/2026/12/19/12/0005-00410180e.ps";
    Record(name, 3);
    Record(name + ".pending", 8);
    Report(1, EDeviceConnection::Disconnected);
    loop_.Advance(3h);
    Report(1, EDeviceConnection::Connected);
    const Operation operation = First().started.at(0);
    engine_->OnReservationRequest(operation->guid, 1);
    Grant(operation);
    // Moves the start from 10:00:03 to 12:00:03, past the recording at 10:00:05. Only the first
    // start, kept separately, still covers that side file.
    operation->gapStart += 2h;
    engine_->OnOperationFailed(operation, "downloading", 4);
    loop_.Advance(30s);
    EXPECT_THAT(SavedState(), testing::HasSubstr(fmt::format(R"(StartTime="{}" EndTime="{}" Attempts="1" )"
                                                             R"(FirstStartTime="{}")",
                                                             KORVELPI::UnixSeconds(At("12:00:03")),
                                                             KORVELPI::UnixSeconds(At("13:00:13")),
                                                             KORVELPI::UnixSeconds(At("10:00:03")))));

    GiveUpAfterARestart(operation);
    EXPECT_EQ(FramesOf(name), 8U);
    EXPECT_FALSE(HasSideFile(name));
}

// The process was killed during the retry; after the restart, the search fails before the host grants space again.
TEST_F(SideFiles, AnOperationGivenUpAfterARestartWithoutANewGrantStillSettlesItsSideFiles) {
    loop_.Advance(13s);
    const std::string name = "out/2026/12/19/12/0005-00410180e.ps";
    const std::string other = "out/2026/12/19/12/0005-00410280e.ps";
    Record(name, 3);
    Record(other, 3);
    Record(other + ".pending", 8);
    const Operation operation = Reserve();
    Grant(operation);
    engine_->OnOperationFailed(operation, "downloading", 4);
    loop_.Advance(30s);
    // Written only once the retry has begun, so the first failure cannot have settled it.
    Record(name + ".pending", 8);

    // "out" was named only in the first grant, so the engine must keep it through the failed
    // attempt and the restart to find the side files.
    GiveUpAfterARestart(operation);

    EXPECT_EQ(FramesOf(name), 8U);
    EXPECT_FALSE(HasSideFile(name));
    EXPECT_EQ(FramesOf(other), 3U);
    EXPECT_EQ(FramesOf(other + ".pending"), 8U);
}

TEST_F(Engine, AReloadResumesOperationsAndFillsTheTimeUnloaded) {
    const Operation operation = Reserve();
    Grant(operation);
    // Progress as a download would leave it, 09:59:50 to 09:59:55. No engine call follows, so
    // unloading itself has to save it.
    operation->gapStart += 5s;
    Reload();
    EXPECT_EQ(Releases(), 1);
    loop_.Advance(1h);
    EXPECT_THAT(First().started, IsEmpty());

    Report(1, EDeviceConnection::Connected);
    const Operation resumed = First().started.at(0);
    EXPECT_EQ(std::tie(resumed->guid, resumed->gapStart), std::tuple(operation->guid, At("09:59:55")));
    engine_->OnOperationCompleted(resumed);
    loop_.Advance(1s);
    const Operation unloaded = First().started.at(1);
    // The unloaded time is a gap of its own, from the unloading to the reconnection, without the
    // ten-second lead of an ordinary outage. It waits until the resumed operation is done.
    EXPECT_EQ(std::tie(unloaded->gapStart, unloaded->gapEnd), std::tuple(At("10:00:00"), At("11:00:00")));
}

TEST_F(Engine, AStalledDiskHoldsUpNoReportAndItsErrorIsLoggedOnce) {
    // Completes earlier writes first, so that none is under way when the path is blocked.
    SavedState();
    // A directory that is not empty now stands where the state file's pending copy would be
    // written, so every write from here on fails.
    std::filesystem::create_directories("rimvault_KorvelPI.xml.pending/blocked");
    std::promise<void> diskReady;
    // Holds the worker until set_value below. If a report waited for the disk, the loop over 253
    // devices would never end.
    ipcam::GetDiskWorker().Post([&] { diskReady.get_future().wait(); });
    for (std::uint32_t number = 3; number <= 255; ++number) {
        Add(number);
        Report(number, EDeviceConnection::Disconnected);
    }
    diskReady.set_value();
    SavedState();
    EXPECT_EQ(host_.CountLogs("writing Rim Vault persisted state.", LogLevel::Error), 1);
}

}  // namespace
}  // namespace test
