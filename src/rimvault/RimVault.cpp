/*
 * Queues the gaps in devices' recordings and has them filled one at a time from the devices' own
 * storage. A loss stays in disconnected_ until the device reconnects, when CloseGap makes an
 * operation of it. Control then passes from StartNext through the device's search,
 * OnReservationRequest and the host's grant in DownloadGap to the download, and ends in
 * ReportOperationEnd. Failed operations wait for a timer and interrupted ones for a reconnect,
 * while finished ones are dropped and the files beside their recordings swept. Saving and sweeping
 * go to the disk worker, which gets copies of the state.
 */
#include "rimvault/RimVault.h"

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "common/Files.h"
#include "common/Times.h"
#include "psfile/SideFile.h"
#include "rimvault/DiskWorker.h"

namespace ipcam {
namespace {

using KORVELPI::FormatIso8601Utc;
using KORVELPI::WallTime;

// An operation fails for good when its count reaches this: the first failure makes it 1 and leaves
// a retry, the second makes it 2. A downloaded file sets the count back to 0.
constexpr int kAttemptLimit = 2;
constexpr std::uint32_t kMaxGigabytes = 512;
/// Video has been missing for a while by the time that its loss is noticed.
constexpr std::chrono::seconds kLossMargin{10};
constexpr std::chrono::milliseconds kAtOnce{0};
constexpr std::chrono::milliseconds kPauseBetweenOperations{1000};
// How many GUIDs of dropped operations are kept, the oldest going first, so that a grant that
// comes after the end can still be given back.
constexpr std::size_t kDroppedRemembered = 256;
/// A replay begins at the key picture before the time asked for, which a camera may place minutes earlier.
constexpr std::chrono::minutes kReplayLead{5};

/// The head of a log line about the operation.
std::string Title(const Guid& guid) {
    return "RimVault - operation " + FormatGuid(guid);
}

/// A copy of what is saved, which shares nothing with the Read thread.
RetrieveOperationPtr SavedPart(const SRetrieveOperation& operation) {
    // The state, the reservation flags and this attempt's directories are left at their defaults,
    // so a running operation is saved as a Runnable one that holds no reservation.
    return std::make_shared<SRetrieveOperation>(SRetrieveOperation{.device = operation.device,
                                                                   .guid = operation.guid,
                                                                   .gapStart = operation.gapStart,
                                                                   .gapEnd = operation.gapEnd,
                                                                   .firstGapStart = operation.firstGapStart,
                                                                   .seam = operation.seam,
                                                                   .attempts = operation.attempts,
                                                                   .recordingDirectory = operation.recordingDirectory});
}

}  // namespace

CRimVault::CRimVault(IRimVaultServer& server, IPersistentStore& store, IRimVaultPlugIn& plugIn,
                     IDelayedExecution& executor)
    : server_(server), store_(store), plugIn_(plugIn), executor_(executor) {
    server_.LogInfo("RimVault - reading saved state and loading.");
    // Loaded operations do not start here. StartNext takes those whose device is in connected_,
    // and a device gets there by reporting its connection.
    try {
        store_.Load(disconnected_, operations_);
    } catch (const std::exception& error) {
        server_.LogError(fmt::format("RimVault - Error '{}' reading Rim Vault persisted state.", error.what()));
    }
}

CRimVault::~CRimVault() {
    server_.LogInfo("RimVault - saving state and unloading.");
    const WallTime now = store_.Now();
    // Connected devices count as lost from now on, so that the next run makes a gap of the time
    // until they reconnect.
    for (const std::uint32_t device : connected_) disconnected_.push_back({now, {device, plugIn_.GetId()}});
    WriteState();
    PostSideFileSweeps();
    // The posted jobs use this object and its store, so they must have run before it goes.
    GetDiskWorker().Finish();
    for (const RetrieveOperationPtr& operation : operations_) ReleaseReservation(*operation);
}

bool CRimVault::OnDeviceRecording(const SDeviceKey& key) {
    if (key.pluginId != plugIn_.GetId() || !plugIn_.GetDevice(key.device)) return false;
    // A device new to the set gives true; a repeated report gives false and logs nothing.
    if (!recording_.insert(key.device).second) return false;
    LogForDevice(key.device, LogLevel::Warning, "RimVault - device is recording");
    return true;
}

void CRimVault::OnDeviceConnectionChanged(const SDeviceKey& key, EDeviceConnection state, WallTime when) {
    if (!IsDeviceRecording(key.device) || !plugIn_.GetDevice(key.device)) return;

    const SDisconnectedDevice* loss = FindLoss(key);
    if (state == EDeviceConnection::Connected) {
        // CloseGap reads the loss through a reference into disconnected_, so the entry must not be
        // forgotten before it returns.
        if (loss) CloseGap(*loss, when);
        ForgetLoss(key);
        connected_.insert(key.device);
    } else if (!loss) {
        // With a loss already on record this is skipped, and the gap keeps its earlier start. A
        // loss reported at 10:00:00 opens the gap at 09:59:50.
        InterruptDeviceOperations(key.device, when - kLossMargin, "the network connection to the device was lost");
    }
    ScheduleStart(kAtOnce);
    SaveState();
}

void CRimVault::OnDeviceDisabled(std::uint32_t device) {
    // A device also reports this as it is destroyed, which must leave no gap for the next one with its number.
    if (!plugIn_.GetDevice(device)) return;
    // The gap begins at this moment, without the margin that a lost connection gets.
    InterruptDeviceOperations(device, KORVELPI::Clock::Wall(), "the user disabled the device");
    ScheduleStart(kAtOnce);
    SaveState();
}

void CRimVault::OnDeviceDeleted(const SDeviceKey& key) {
    for (const RetrieveOperationPtr& operation : operations_) {
        if (operation->device != key.device) continue;
        // This may leave the operation running or interrupted, so the next two lines end it
        // whatever its state. The second release does nothing if the space has been given back
        // already.
        EndDeviceOperation(*operation, "the user deleted the device");
        ReleaseReservation(*operation);
        operation->state = State::Finished;
    }
    DropFinishedOperations();
    recording_.erase(key.device);
    connected_.erase(key.device);
    retries_.erase(key.device);
    ForgetLoss(key);
    ScheduleStart(kAtOnce);
    SaveState();
}

void CRimVault::OnReservationRequest(const Guid& guid, std::uint32_t gigabytes) {
    const RetrieveOperationPtr operation = FindOperation(guid);
    if (!operation) return server_.LogError(Title(guid) + " not found.");

    LogForDevice(operation->device, LogLevel::Information,
                 fmt::format("RimVault - requesting disk space reservation of {} GB for operation {}.", gigabytes,
                             FormatGuid(guid)));
    // DownloadGap and OnReservationFailed take an answer as meant for this attempt by this flag,
    // so it is set before the host is asked.
    operation->reservationRequested = true;
    // A request for 700 GB reserves 512.
    server_.ReserveSpace(guid, std::min(gigabytes, kMaxGigabytes));
}

void CRimVault::DownloadGap(const Guid& guid, const std::string& tmpDir, const std::string& outDir) {
    const RetrieveOperationPtr operation = FindOperation(guid);
    if (!operation) {
        // A grant for an operation that has since been dropped is given back here; a GUID that is
        // not remembered is left alone.
        if (std::ranges::find(dropped_, guid) != dropped_.end()) server_.ReleaseReservation(guid);
        return;
    }
    // Releasing a repeated grant would take the space from under the download.
    if (std::exchange(operation->reservationHeld, true)) return;

    IRimVaultDevice* device = plugIn_.GetDevice(operation->device);
    // An operation interrupted while it waited has lost its flag in ReleaseReservation. Its late
    // grant is therefore not awaited, even if a new attempt is running that has not asked yet, and
    // goes back at once.
    const bool awaited = std::exchange(operation->reservationRequested, false) && operation->state == State::Running;
    if (!awaited || !device) return ReleaseReservation(*operation);
    // On failure the operation has already been ended through OnOperationFailed, which also gave
    // the reservation back.
    if (!CreateTemporaryDirectory(operation, tmpDir)) return;

    device->LogInfo(fmt::format("RimVault - download recordings in gap from {} to {} for op {}",
                                FormatIso8601Utc(operation->gapStart), FormatIso8601Utc(operation->gapEnd),
                                FormatGuid(guid)));
    operation->outputDirectory = outDir;
    operation->temporaryDirectory = tmpDir;
    operation->recordingDirectory = outDir;
    device->SetBackfillPath(operation);
}

/// Fails the operation when it cannot.
bool CRimVault::CreateTemporaryDirectory(const RetrieveOperationPtr& operation, const std::string& path) {
    std::error_code error;
    // With an error code, neither call throws. When existence cannot be determined this gives
    // false, and the outcome of the creation decides.
    if (std::filesystem::exists(path, error)) return true;
    std::filesystem::create_directories(path, error);
    if (!error) return true;

    LogForDevice(operation->device, LogLevel::Error,
                 fmt::format("RimVault - error '{}:{}' trying to create directory '{}'", error.category().name(),
                             error.value(), KORVELPI::QuotePath(path)));
    OnOperationFailed(operation, "creating the temporary directory", error.value());
    return false;
}

void CRimVault::OnReservationFailed(const Guid& guid) {
    const RetrieveOperationPtr operation = FindOperation(guid);
    if (!operation) return;
    LogForDevice(operation->device, LogLevel::Information,
                 "RimVault - unable to reserve disk space for operation " + FormatGuid(guid));
    // The answer to an earlier attempt is not this one's failure.
    if (operation->reservationRequested) OnOperationFailed(operation, "reserving disk space", 0);
}

void CRimVault::OnFileDownloaded(const RetrieveOperationPtr& operation, const SConvertRequest& request) {
    server_.ConvertFile(request);
    // Progress wipes out earlier failures, so the limit applies to those counted since the last
    // downloaded file.
    operation->attempts = 0;
}

void CRimVault::OnOperationCompleted(const RetrieveOperationPtr& operation) {
    // Tells ReportOperationEnd that this end is a success, which adds nothing to the attempts.
    // That call then moves the state on to Finished.
    operation->state = State::Completing;
    ReportOperationEnd(*operation, "completed successfully", EAttempt::Counted);
    RemoveFinishedOperations();
}

void CRimVault::OnOperationFailed(const RetrieveOperationPtr& operation, const std::string& action, int error) {
    // A failure that arrives after its attempt was interrupted or ended must neither count again
    // nor start another wait.
    if (operation->state != State::Running) return;
    ReportOperationEnd(
        *operation,
        fmt::format("operation {} failed with error {} attempting to {}", FormatGuid(operation->guid), error, action),
        EAttempt::Counted);

    // The device's other gaps would most likely fail the same way, so they wait with this one.
    const std::uint32_t device = operation->device;
    // ReportOperationEnd has just set this operation to Finished, and the loop turns that back
    // into waiting while its count is below the limit. After a first failure the count is 1 and it
    // waits; after a second it is 2 and it stays Finished.
    for (const RetrieveOperationPtr& other : operations_) {
        if (other->device == device && other->attempts < kAttemptLimit) other->state = State::WaitingForRetry;
    }
    retries_.erase(device);
    if (operation->state == State::WaitingForRetry) {
        // The timer carries the device's number, since the operation may be gone by the time it
        // fires.
        retries_[device] = executor_.ScheduleAfter(operation->retryDelay, [this, device] { ResumeDevice(device); });
    } else {
        // This operation is over and no timer is set, so the device's other waiting gaps must be
        // made runnable here or they would stay behind.
        ReleaseWaitingOperations(device);
    }
    RemoveFinishedOperations();
}

void CRimVault::OnOperationNotFilled(const RetrieveOperationPtr& operation, const std::string& what) {
    if (operation->state != State::Running) return;
    // Ends the operation even at its first attempt, where Counted would leave it a retry.
    ReportOperationEnd(*operation, what, EAttempt::Last);
    RemoveFinishedOperations();
}

void CRimVault::CloseGap(const SDisconnectedDevice& loss, WallTime when) {
    const std::uint32_t device = loss.key.device;
    if (operations_.empty()) server_.LogInfo("RimVault - operation starting.");
    // The reconnect cuts short a wait for a retry and revives interrupted operations. A running
    // one is left to go on.
    for (const RetrieveOperationPtr& operation : operations_) {
        if (operation->device == device && operation->state != State::Running) operation->state = State::Runnable;
    }

    const Guid guid = MakeRandomGuid();
    LogForDevice(device, LogLevel::Warning,
                 fmt::format("{} for gap start time {} gap end time {} was created", Title(guid),
                             FormatIso8601Utc(loss.lossTime), FormatIso8601Utc(when)));
    operations_.push_back(std::make_shared<SRetrieveOperation>(SRetrieveOperation{
        .device = device, .guid = guid, .gapStart = loss.lossTime, .gapEnd = when, .firstGapStart = loss.lossTime}));
}

void CRimVault::InterruptDeviceOperations(std::uint32_t device, WallTime lossTime, std::string_view reason) {
    // Must come before the loop: EndDeviceOperation leaves an operation running while its enabled
    // device still counts as connected.
    connected_.erase(device);
    const SDeviceKey key{device, plugIn_.GetId()};
    // An earlier loss stands, so disabling a device that is already lost does not shorten its gap.
    if (!FindLoss(key)) disconnected_.push_back({lossTime, key});
    for (const RetrieveOperationPtr& operation : operations_) {
        if (operation->device == device) EndDeviceOperation(*operation, reason);
    }
    DropFinishedOperations();
}

// For a running operation, a disabled device costs an attempt, a lost connection does not, and
// with neither the operation keeps running. One that is not running just becomes Interrupted.
void CRimVault::EndDeviceOperation(SRetrieveOperation& operation, std::string_view reason) {
    if (operation.state == State::Running) {
        const IRimVaultDevice* device = plugIn_.GetDevice(operation.device);
        if (device && device->IsDisabled()) {
            ReportOperationEnd(operation, reason, EAttempt::Counted);
            // Finished has to stand here, since the last line would make the operation eligible to
            // start again.
            if (operation.attempts >= kAttemptLimit) return;
        } else if (device && !IsDeviceConnected(operation.device)) {
            ReportOperationEnd(operation, reason, EAttempt::NotCounted);
        } else {
            return;
        }
    }
    operation.state = State::Interrupted;
}

// The common end of an attempt: it gives back the reservation, counts, logs, and sets Finished if
// the attempt counts. A caller that wants a retry sets another state afterwards.
void CRimVault::ReportOperationEnd(SRetrieveOperation& operation, std::string_view text, EAttempt attempt) {
    ReleaseReservation(operation);
    const bool counted = attempt != EAttempt::NotCounted;
    const bool completed = operation.state == State::Completing;
    if (counted && !completed) ++operation.attempts;

    std::string line = fmt::format("{} {}", Title(operation.guid), text);
    LogLevel level = LogLevel::Warning;
    if (!counted) {
        line += fmt::format(". Transient disconnect, attempt count unchanged ({}). Will resume on reconnect.",
                            operation.attempts);
    } else if (attempt == EAttempt::Last) {
        line += ". This operation has failed.";
        level = LogLevel::Error;
    } else if (operation.attempts >= kAttemptLimit) {
        line += ". Retry limit has been exceeded. This operation has failed.";
        level = LogLevel::Error;
    } else if (!completed) {
        line += fmt::format(". Attempt number {} failed. The operation will be retried.", operation.attempts);
    }
    LogForDevice(operation.device, level, line);
    // An end that does not count leaves the state to EndDeviceOperation, which makes it
    // Interrupted.
    if (counted) operation.state = State::Finished;
}

void CRimVault::ReleaseReservation(SRetrieveOperation& operation) {
    operation.reservationRequested = false;
    // The exchange gives the host one release for a grant, however often this is called.
    if (std::exchange(operation.reservationHeld, false)) server_.ReleaseReservation(operation.guid);
}

void CRimVault::ScheduleStart(std::chrono::milliseconds delay) {
    // A start that is already pending keeps its time: a call with kAtOnce does not shorten a pause
    // of 1000 ms under way.
    if (!operations_.empty() && !start_.Pending()) start_ = executor_.ScheduleAfter(delay, [this] { StartNext(); });
}

void CRimVault::StartNext() {
    // ResumeDevice calls this directly, perhaps while a scheduled start is still pending, which is
    // then no longer needed.
    start_.Cancel();
    const auto running = std::ranges::find(operations_, State::Running, &SRetrieveOperation::state);
    // One operation runs at a time across the devices. Its end or interruption schedules the next
    // start.
    if (running != operations_.end()) return server_.LogInfo(Title((*running)->guid) + " is running.");

    // Takes the first in queue order whose device is both connected and present. Operations
    // waiting for a retry are passed over until they are made runnable.
    const auto next = std::ranges::find_if(operations_, [this](const RetrieveOperationPtr& candidate) {
        return (candidate->state == State::Runnable || candidate->state == State::Interrupted) &&
               IsDeviceConnected(candidate->device) && plugIn_.GetDevice(candidate->device);
    });
    if (next == operations_.end()) {
        if (!operations_.empty())
            server_.LogInfo("RimVault - there are no operations in the queue in a runanble state.");
        return;
    }

    // Its own pointer keeps the operation alive should a call below end it and drop it from the
    // queue.
    const RetrieveOperationPtr operation = *next;
    LogForDevice(operation->device, LogLevel::Warning,
                 fmt::format("{} for gap {} to {} is starting", Title(operation->guid),
                             FormatIso8601Utc(operation->gapStart), FormatIso8601Utc(operation->gapEnd)));
    // Comes before StartRetrieve, because OnOperationFailed ignores an operation that is not
    // running, and a failure within that call would be lost.
    operation->state = State::Running;
    // What is still under way from an earlier attempt finds its data gone, and leaves this one alone.
    operation->protocolData.reset();
    plugIn_.GetDevice(operation->device)->StartRetrieve(operation);
}

void CRimVault::ResumeDevice(std::uint32_t device) {
    // The timer has fired. Its entry, if left, would keep RemoveFinishedOperations from reporting
    // that everything is done.
    retries_.erase(device);
    ReleaseWaitingOperations(device);
    StartNext();
}

void CRimVault::ReleaseWaitingOperations(std::uint32_t device) {
    for (const RetrieveOperationPtr& operation : operations_) {
        if (operation->device == device && operation->state == State::WaitingForRetry) {
            operation->state = State::Runnable;
        }
    }
}

void CRimVault::RemoveFinishedOperations() {
    DropFinishedOperations();
    SaveState();
    // Does nothing when the queue has just become empty.
    ScheduleStart(kPauseBetweenOperations);
    if (!operations_.empty() || !retries_.empty()) return;
    server_.LogInfo("RimVault - all operations completed.");
    server_.OnAllOperationsCompleted();
}

void CRimVault::DropFinishedOperations() {
    for (const RetrieveOperationPtr& operation : operations_) {
        if (operation->state != State::Finished) continue;
        // The device and the protocol share the operation and may hold it longer than the queue
        // does; the mark also tells the erasure below what to take.
        operation->state = State::Removed;
        if (dropped_.size() == kDroppedRemembered) dropped_.pop_front();
        dropped_.push_back(operation->guid);
        // Without a grant, in this process or saved by one before, where its recordings lie is not known.
        if (operation->recordingDirectory.empty()) continue;
        // The sweep reaches back to where the gap first began, as gapStart moves on. With a first
        // start of 10:00, a gapStart of 10:20 and an end of 11:00, it covers 09:55 to 11:00.
        sweeps_.push_back(
            {.directory = operation->recordingDirectory,
             .device = operation->device,
             .from =
                 std::min(operation->firstGapStart.value_or(operation->gapStart), operation->gapStart) - kReplayLead,
             .to = operation->gapEnd});
    }
    std::erase_if(operations_,
                  [](const RetrieveOperationPtr& operation) { return operation->state == State::Removed; });
    // Operations dropped before the posted call runs add to the same list, and that one call takes
    // them together.
    if (!sweeps_.empty() && !sweep_.Pending()) {
        sweep_ = executor_.Post([this] {
            PostSideFileSweeps();
            return false;
        });
    }
}

// The list moves into the job and is left empty, so a sweep is handed over once and the worker
// shares no list with the Read thread. The destructor calls this directly for sweeps whose posted
// call has not run yet.
void CRimVault::PostSideFileSweeps() {
    if (sweeps_.empty()) return;
    // After the closing of the operations' files, which the worker runs first; no later attempt will settle these.
    GetDiskWorker().Post([this, pluginId = plugIn_.GetId(), sweeps = std::exchange(sweeps_, {})] {
        for (const SSideFileSweep& sweep : sweeps) {
            const auto logFailure = [&](const std::string& recording, int error) {
                server_.LogError(fmt::format("RimVault - error '{}' settling the file beside '{}' of device {}",
                                             KORVELPI::ErrorText(error), KORVELPI::QuotePath(recording), sweep.device));
            };
            psfile::SettleDeviceSides(sweep.directory, pluginId, sweep.device, sweep.from, sweep.to, logFailure);
        }
    });
}

void CRimVault::SaveState() {
    // Changes made while a save is pending share it, as it takes the state at the time it runs.
    if (save_.Pending()) return;
    save_ = executor_.Post([this] {
        WriteState();
        return false;
    });
}

void CRimVault::WriteState() {
    std::vector<RetrieveOperationPtr> copies;
    copies.reserve(operations_.size());
    // The copies are made before posting, because the operations go on changing while the job
    // waits for its turn.
    for (const RetrieveOperationPtr& operation : operations_) copies.push_back(SavedPart(*operation));

    GetDiskWorker().Post([this, number = ++latestState_, devices = disconnected_, operations = std::move(copies)] {
        try {
            // A state overtaken by a newer one is not written: with 7 and 8 both queued, job 7
            // finds latestState_ at 8 and leaves the writing to job 8.
            if (number == latestState_) store_.Save(devices, operations);
        } catch (const std::exception& error) {
            // Jobs of the disk worker must not throw, so a failed save ends as a log line.
            server_.LogError(fmt::format("RimVault - Error '{}' writing Rim Vault persisted state.", error.what()));
        }
    });
}

RetrieveOperationPtr CRimVault::FindOperation(const Guid& guid) const {
    const auto found = std::ranges::find(operations_, guid, &SRetrieveOperation::guid);
    return found == operations_.end() ? nullptr : *found;
}

// The pointer leads into disconnected_ and must not be used once that list has changed.
const SDisconnectedDevice* CRimVault::FindLoss(const SDeviceKey& key) const {
    const auto found = std::ranges::find(disconnected_, key, &SDisconnectedDevice::key);
    return found == disconnected_.end() ? nullptr : &*found;
}

void CRimVault::ForgetLoss(const SDeviceKey& key) {
    std::erase_if(disconnected_, [&](const SDisconnectedDevice& loss) { return loss.key == key; });
}

void CRimVault::LogForDevice(std::uint32_t device, LogLevel level, std::string_view text) {
    // The text is dropped when the device no longer exists.
    if (IRimVaultDevice* found = plugIn_.GetDevice(device)) found->Log(level, text);
}

}  // namespace ipcam
