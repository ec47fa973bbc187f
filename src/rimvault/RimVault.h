#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "ipcam/http/DelayedExecutor.h"
#include "rimvault/Interfaces.h"

namespace ipcam {

/// The backfill engine. It turns the time for which a recording device was away into an operation, and takes the
/// operations one at a time through search, reservation and download. The plug-in instance owns it, and its four
/// partners outlive it. Read thread only; the store is written by the disk worker.
class CRimVault final : public IRimVaultEventSink {
public:
    /// Loads the saved state. Nothing starts before a device reports its connection.
    CRimVault(IRimVaultServer& server, IPersistentStore& store, IRimVaultPlugIn& plugIn, IDelayedExecution& executor);
    /// Opens a gap for every connected device, and waits until the state and the recordings are on disk.
    ~CRimVault() override;
    CRimVault(const CRimVault&) = delete;
    CRimVault& operator=(const CRimVault&) = delete;

    bool OnDeviceRecording(const SDeviceKey& key) override;
    bool IsDeviceRecording(std::uint32_t device) const override { return recording_.contains(device); }
    void OnDeviceConnectionChanged(const SDeviceKey& key, EDeviceConnection state, KORVELPI::WallTime when) override;
    void OnDeviceDisabled(std::uint32_t device) override;
    void OnDeviceDeleted(const SDeviceKey& key) override;

    void OnReservationRequest(const Guid& guid, std::uint32_t gigabytes) override;
    void DownloadGap(const Guid& guid, const std::string& tmpDir, const std::string& outDir) override;
    void OnReservationFailed(const Guid& guid) override;

    void OnFileDownloaded(const RetrieveOperationPtr& operation, const SConvertRequest& request) override;
    void OnOperationCompleted(const RetrieveOperationPtr& operation) override;
    void OnOperationFailed(const RetrieveOperationPtr& operation, const std::string& action, int error) override;
    void OnOperationNotFilled(const RetrieveOperationPtr& operation, const std::string& what) override;

private:
    using State = SRetrieveOperation::State;
    /// Where an ended operation's recordings lie.
    struct SSideFileSweep {
        std::string directory;
        std::uint32_t device = 0;
        KORVELPI::WallTime from;
        KORVELPI::WallTime to;
    };
    /// Whether an end uses up one of the operation's attempts, or all that are left.
    enum class EAttempt { Counted, NotCounted, Last };

    void CloseGap(const SDisconnectedDevice& loss, KORVELPI::WallTime when);
    void InterruptDeviceOperations(std::uint32_t device, KORVELPI::WallTime lossTime, std::string_view reason);
    void EndDeviceOperation(SRetrieveOperation& operation, std::string_view reason);
    void ReportOperationEnd(SRetrieveOperation& operation, std::string_view text, EAttempt attempt);
    void ReleaseReservation(SRetrieveOperation& operation);
    bool CreateTemporaryDirectory(const RetrieveOperationPtr& operation, const std::string& path);

    void ScheduleStart(std::chrono::milliseconds delay);
    void StartNext();
    void ResumeDevice(std::uint32_t device);
    void ReleaseWaitingOperations(std::uint32_t device);
    void RemoveFinishedOperations();
    void DropFinishedOperations();

    /// However often it is called in a pass, the state is written once.
    void SaveState();
    void WriteState();
    /// Has the disk worker settle what killed attempts left beside the recordings of the operations that ended.
    void PostSideFileSweeps();

    RetrieveOperationPtr FindOperation(const Guid& guid) const;
    const SDisconnectedDevice* FindLoss(const SDeviceKey& key) const;
    void ForgetLoss(const SDeviceKey& key);
    bool IsDeviceConnected(std::uint32_t device) const { return connected_.contains(device); }
    /// The line is dropped when there is no such device.
    void LogForDevice(std::uint32_t device, LogLevel level, std::string_view text);

    IRimVaultServer& server_;
    IPersistentStore& store_;
    IRimVaultPlugIn& plugIn_;
    IDelayedExecution& executor_;

    std::set<std::uint32_t> recording_;
    std::set<std::uint32_t> connected_;
    std::vector<SDisconnectedDevice> disconnected_;
    std::vector<RetrieveOperationPtr> operations_;  ///< In the order of their creation.
    /// The last operations to be dropped, which tell a late grant of ours from another plug-in's.
    std::deque<Guid> dropped_;

    std::map<std::uint32_t, TaskHandle> retries_;  ///< By device.
    TaskHandle start_;
    TaskHandle save_;
    /// Of the operations that ended in this pass. They wait for the next, since a deleted device closes its files
    /// only after it has been reported.
    std::vector<SSideFileSweep> sweeps_;
    TaskHandle sweep_;
    /// Numbers the states handed to the disk worker, which skips all but the latest.
    std::atomic<std::uint64_t> latestState_ = 0;
};

}  // namespace ipcam
