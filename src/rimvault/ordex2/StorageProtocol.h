#pragma once

#include <memory>
#include <optional>
#include <string>

#include "rimvault/download/IDownloadChannel.h"
#include "rimvault/ordex2/IKorvelBackfill.h"
#include "rimvault/ordex2/Timeline.h"

namespace ipcam {
struct SDeviceCredentials;
struct SDeviceEndpoint;
}  // namespace ipcam

namespace KORVELPI::ordex2 {

namespace detail {

/// One attempt at an operation, from its search on. The operation holds it by shared pointer as its protocol data.
struct SBackfillOperation {
    Timeline results;
    std::size_t cursor = 0;  ///< The result that is being downloaded.
    /// Channels that have recordings in the gap which the camera cannot replay.
    std::vector<std::uint32_t> unreplayable;
};

}  // namespace detail

/// The backfill's side of one camera of the second generation: finds out whether it records, searches its timeline
/// for a gap, and downloads what it finds piece by piece. The device's model owns it; the engine and the device
/// outlive it. Read thread only.
class CStorageOrdex2Protocol {
public:
    /// Asks the camera about its storage. With `cameraTimeZone` its times are not UTC, and it is not backfilled.
    CStorageOrdex2Protocol(const ipcam::SDeviceCredentials& credentials, const ipcam::SDeviceEndpoint& endpoint,
                           ipcam::IRimVaultEventSink& engine, bool cameraTimeZone, IKorvelBackfill& device);
    ~CStorageOrdex2Protocol() { EndDownload(); }
    CStorageOrdex2Protocol(const CStorageOrdex2Protocol&) = delete;
    CStorageOrdex2Protocol& operator=(const CStorageOrdex2Protocol&) = delete;

    /// Ends the running download. The engine hears of a need for space, of completion or of failure.
    void Search(const ipcam::RetrieveOperationPtr& operation);
    /// Downloads what the search found. The engine hears of completion or failure.
    void StartDownload(const ipcam::RetrieveOperationPtr& operation);
    /// With `now` the download ends and the engine is told that the device is disabled. Otherwise the running piece
    /// is the last, and counts as failed.
    void Cancel(bool now);

private:
    struct Attempt {
        /// False once the engine has started the operation anew.
        bool IsCurrent() const;

        ipcam::RetrieveOperationPtr operation;
        std::shared_ptr<detail::SBackfillOperation> progress;
    };

    struct SIntervalDownload {
        std::shared_ptr<ipcam::IDownloadChannel> channel;
        Attempt attempt;
        SPiece piece;
    };

    /// Neither handler runs after the protocol has gone, which its requests may outlast.
    void Request(std::string url, std::function<void(std::string_view)> onBody, std::function<void(int)> onFailure);
    void OnStorageViewResponse(std::string_view body);
    void OnSearchDone(const Attempt& attempt, std::string_view body);
    void OnSearchFailed(const Attempt& attempt, int error);
    void KeepOwnRecordings(detail::SBackfillOperation& progress, WallTime gapStart) const;
    /// The bare replay path shows the camera's first channel, whichever is meant; never a later bank's.
    bool NamesChannels() const { return device_.IsCgiVersionAtLeast() || device_.GetBank() != 0; }
    std::uint32_t EstimateGigabytes(const Timeline& timeline, WallTime gapStart, WallTime gapEnd) const;

    static ipcam::SPieceStart StartAtGapStart(const Attempt& attempt);
    /// Without `from`, the cursor's channel begins at the gap's start.
    void FillNextGap(const Attempt& attempt, std::optional<ipcam::SPieceStart> from = std::nullopt);
    void DownloadPiece(const Attempt& attempt, std::uint32_t channel, std::uint32_t input, SPiece piece);
    void OnDownloadDone(ipcam::EDownloadResult result);
    /// Completes it, unless a channel was left out.
    void EndOperation(const Attempt& attempt);
    void EndDownload();

    const std::string userName_;
    const std::string password_;
    const std::string host_;
    ipcam::IRimVaultEventSink& engine_;
    const bool cameraTimeZone_;
    IKorvelBackfill& device_;

    bool cancelled_ = false;
    std::optional<SIntervalDownload> download_;
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>();
};

}  // namespace KORVELPI::ordex2
