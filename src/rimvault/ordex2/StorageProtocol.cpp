/*
 * Turns the camera's replies and the ends of downloads into steps of one backfill. A search parses
 * the timeline, drops what cannot be fetched and asks the engine for space; StartDownload then
 * walks the remaining channels in order, one piece at a time, each finished piece choosing the
 * next. An Attempt travels through all these callbacks, so a late answer can be told from the
 * current one. Progress within an attempt is its cursor, while what must survive a retry, the
 * gap's start and its seam, is kept on the operation itself.
 */
#include "rimvault/ordex2/StorageProtocol.h"

#include <fmt/format.h>
#include <korvelpi/korvelpi.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "common/Times.h"
#include "ipcam/http/DeviceCredentials.h"
#include "ipcam/http/DeviceEndpoint.h"

namespace KORVELPI::ordex2 {
namespace {

using detail::SBackfillOperation;
using detail::SRecordingInterval;
using detail::STimelineResult;
using ipcam::EDownloadResult;
using ipcam::RetrieveOperationPtr;

constexpr std::uint64_t kGigabyte = 1 << 30;
constexpr std::string_view kReplayPath = "recording/play.smp";
/// The unit of a timeline search.
constexpr std::chrono::seconds kSearchPastGapEnd{1};

/// Null before the operation's search.
std::shared_ptr<SBackfillOperation> ProgressOf(const ipcam::SRetrieveOperation& operation) {
    // The pointer form of any_cast gives null instead of throwing when the operation holds no data
    // or data of another type.
    const auto* progress = std::any_cast<std::shared_ptr<SBackfillOperation>>(&operation.protocolData);
    return progress ? *progress : nullptr;
}

}  // namespace

// Each search stores a fresh progress object in the operation, so comparing pointers is enough: an
// attempt from before that search still holds the old object and no longer matches.
bool CStorageOrdex2Protocol::Attempt::IsCurrent() const {
    return ProgressOf(*operation) == progress;
}

CStorageOrdex2Protocol::CStorageOrdex2Protocol(const ipcam::SDeviceCredentials& credentials,
                                               const ipcam::SDeviceEndpoint& endpoint,
                                               ipcam::IRimVaultEventSink& engine, bool cameraTimeZone,
                                               IKorvelBackfill& device)
    : userName_(credentials.username),
      password_(credentials.password),
      host_(endpoint.host),
      engine_(engine),
      cameraTimeZone_(cameraTimeZone),
      device_(device) {
    // Asked once. Without a failure handler, a failed request leaves the engine uninformed that
    // this device records.
    Request(StorageViewRequest(), std::bind_front(&CStorageOrdex2Protocol::OnStorageViewResponse, this), {});
}

void CStorageOrdex2Protocol::Request(std::string url, std::function<void(std::string_view)> onBody,
                                     std::function<void(int)> onFailure) {
    // Only this object owns alive_, so the weak pointer expires with it. The handlers are bound to
    // a raw `this` and must not be called after that.
    const std::weak_ptr<bool> alive = alive_;
    auto answer = [alive, handler = std::move(onBody)](std::string_view body) {
        if (!alive.expired()) handler(body);
        return false;
    };
    // Without a handler, what follows a failure is left to the device.
    if (!onFailure) return device_.QueueCommand(std::move(url), std::move(answer), {});
    device_.QueueCommand(std::move(url), std::move(answer), [alive, handler = std::move(onFailure)](int httpStatus) {
        if (!alive.expired()) handler(httpStatus);
    });
}

// The time zone override is tested first, so the error is logged whether or not storage is
// enabled, and the engine is not told of the device.
void CStorageOrdex2Protocol::OnStorageViewResponse(std::string_view body) {
    if (cameraTimeZone_) {
        device_.LogError("RimVault - Not supported with camera override");
    } else if (IsStorageEnabled(body)) {
        engine_.OnDeviceRecording({device_.GetNumber(), kPluginId});
    }
}

void CStorageOrdex2Protocol::Search(const RetrieveOperationPtr& operation) {
    // The old download has to go before the new progress is stored, and a cancel meant for it must
    // not fail the first piece of this attempt.
    EndDownload();
    cancelled_ = false;
    const Attempt attempt{operation, std::make_shared<SBackfillOperation>()};
    operation->protocolData = attempt.progress;
    // A camera may list a recording that begins at the gap's last instant only when asked for a time after it.
    Request(TimelineRequest(operation->gapStart, operation->gapEnd + kSearchPastGapEnd),
            std::bind_front(&CStorageOrdex2Protocol::OnSearchDone, this, attempt),
            std::bind_front(&CStorageOrdex2Protocol::OnSearchFailed, this, attempt));
}

void CStorageOrdex2Protocol::OnSearchDone(const Attempt& attempt, std::string_view body) {
    const RetrieveOperationPtr& operation = attempt.operation;
    // The reply may come after a newer search has begun or the operation has stopped running; it
    // must then neither fill results nor reserve space.
    if (!attempt.IsCurrent() || operation->state != ipcam::SRetrieveOperation::State::Running) return;

    Timeline& results = attempt.progress->results;
    try {
        results = ParseTimelineResponse(body, Clock::Wall());
    } catch (const std::invalid_argument& error) {
        device_.LogError(fmt::format("ORDEX2 storage parsing error {}", error.what()));
        // An unreadable listing ends like a failed request, with 0 since there is no HTTP error to
        // give. The throw comes before the assignment, so the results stay empty.
        return OnSearchFailed(attempt, 0);
    }
    KeepOwnRecordings(*attempt.progress, operation->gapStart);
    // Either nothing was recorded, which completes the operation, or only unreplayable channels
    // were found, which EndOperation reports.
    if (results.empty()) return EndOperation(attempt);

    device_.LogInfo(fmt::format(" RimVault found {} recordings between {} and {}", CountRecordings(results),
                                FormatIso8601Utc(EarliestRecordingStart(results, operation->gapEnd)),
                                FormatIso8601Utc(LatestRecordingEnd(results))));
    engine_.OnReservationRequest(operation->guid, EstimateGigabytes(results, operation->gapStart, operation->gapEnd));
}

void CStorageOrdex2Protocol::OnSearchFailed(const Attempt& attempt, int error) {
    if (attempt.IsCurrent()) engine_.OnOperationFailed(attempt.operation, "searching", error);
}

// Leaves only channels that have an input and can be requested by path. EstimateGigabytes relies
// on the first when it takes the input's value unchecked.
void CStorageOrdex2Protocol::KeepOwnRecordings(SBackfillOperation& progress, WallTime gapStart) const {
    Timeline& timeline = progress.results;
    std::erase_if(timeline, [&](const STimelineResult& result) {
        if (!device_.GetInputOfChannel(result.channel)) return true;
        // Fetched through the bare path, another channel would be the first one's video again, in the same file.
        if (result.channel == 0 || NamesChannels()) return false;
        progress.unreplayable.push_back(result.channel);
        return true;
    });
    // One without a start would be reported as recorded since 1970, and come before every other.
    for (STimelineResult& result : timeline) {
        for (SRecordingInterval& interval : result.intervals) {
            // The minimum keeps the start from passing the end when the recording finished before
            // the gap.
            if (interval.start == WallTime()) interval.start = std::min(gapStart, interval.end);
        }
    }
}

/// To the nearest, and at least 1. Cameras list whole recordings, which may run for days around a short gap.
std::uint32_t CStorageOrdex2Protocol::EstimateGigabytes(const Timeline& timeline, WallTime gapStart,
                                                        WallTime gapEnd) const {
    // Half a gigabyte up front turns the truncating division into rounding: 1.6 GB becomes 2.1 and
    // gives 2, 1.4 GB becomes 1.9 and gives 1. With 0.2 GB the quotient is 0, which the clamp
    // raises to 1.
    std::uint64_t bytes = kGigabyte / 2;
    for (const STimelineResult& result : timeline) {
        const std::uint32_t input = device_.GetInputOfChannel(result.channel).value();
        for (const SRecordingInterval& interval : result.intervals) {
            const WallTime start = std::max(interval.start, gapStart);
            const WallTime end = std::min(interval.end, gapEnd);
            // A recording outside the gap gives a negative length: for a gap from 10:00 to 10:05,
            // one from 08:00 to 09:00 is cut to start at 10:00 and end at 09:00.
            if (end <= start) continue;
            bytes += device_.EstimateRecordingBytes(input, std::chrono::floor<std::chrono::seconds>(end - start));
        }
    }
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(bytes / kGigabyte, 1, UINT32_MAX));
}

void CStorageOrdex2Protocol::StartDownload(const RetrieveOperationPtr& operation) {
    const Attempt attempt{operation, ProgressOf(*operation)};
    // True without a search, and also after a failed piece, since that empties the progress. A new
    // search is needed before downloading again.
    if (!attempt.progress || attempt.progress->results.empty()) {
        return engine_.OnOperationFailed(operation, "downloading", static_cast<int>(EDownloadResult::NoFrames));
    }
    FillNextGap(attempt);
}

/// The gap's start moves on only with the last channel, once the others are whole, to where its next piece begins.
/// Where that is inside a stretch, the channel whose pieces met there begins there as they met, wherever the search
/// lists it; the others begin there as anywhere.
ipcam::SPieceStart CStorageOrdex2Protocol::StartAtGapStart(const Attempt& attempt) {
    const ipcam::SRetrieveOperation& operation = *attempt.operation;
    const SBackfillOperation& progress = *attempt.progress;
    const std::optional<ipcam::SRetrieveOperation::SSeam>& seam = operation.seam;
    if (!seam) return {operation.gapStart};
    // The channel is compared by number because a retry's search may list the channels in another
    // order. A seam that names no channel goes to the last result.
    const bool own = seam->channel ? *seam->channel == progress.results[progress.cursor].channel
                                   : progress.cursor + 1 == progress.results.size();
    return own ? seam->start : ipcam::SPieceStart{operation.gapStart};
}

/// Goes on from there on the cursor's channel, then with the other channels from the gap's start; completes when
/// nothing is left.
void CStorageOrdex2Protocol::FillNextGap(const Attempt& attempt, std::optional<ipcam::SPieceStart> from) {
    SBackfillOperation& progress = *attempt.progress;
    // `from` belongs to the channel it was reached on, so it is dropped as the cursor moves on.
    for (; progress.cursor < progress.results.size(); ++progress.cursor, from.reset()) {
        const STimelineResult& result = progress.results[progress.cursor];
        const std::optional<std::uint32_t> input = device_.GetInputOfChannel(result.channel);
        const std::optional<SPiece> piece =
            NextPiece(result.intervals, from.value_or(StartAtGapStart(attempt)), attempt.operation->gapEnd);
        // A channel whose input has gone since the search, or with nothing left before the gap's
        // end, is passed over.
        if (input && piece) return DownloadPiece(attempt, result.channel, *input, *piece);
    }
    EndOperation(attempt);
}

void CStorageOrdex2Protocol::EndOperation(const Attempt& attempt) {
    const std::vector<std::uint32_t>& unreplayable = attempt.progress->unreplayable;
    if (unreplayable.empty()) return engine_.OnOperationCompleted(attempt.operation);
    engine_.OnOperationNotFilled(attempt.operation,
                                 fmt::format("left the gap unfilled on channel{} {}, which this camera cannot replay",
                                             unreplayable.size() == 1 ? "" : "s", fmt::join(unreplayable, ", ")));
}

void CStorageOrdex2Protocol::DownloadPiece(const Attempt& attempt, std::uint32_t channel, std::uint32_t input,
                                           SPiece piece) {
    using ipcam::EChannelOption;
    // Stored before Send, because OnDownloadDone reads the attempt and the piece from here.
    download_ = SIntervalDownload{device_.CreateDownloadChannel(input), attempt, piece};
    ipcam::IDownloadChannel& download = *download_->channel;
    download.SetDataCallback([this](EDownloadResult result) { OnDownloadDone(result); });
    download.SetOption(EChannelOption::Username, userName_);
    download.SetOption(EChannelOption::Password, password_);
    download.SetOption(EChannelOption::Host, host_);
    download.SetOption(EChannelOption::Port, device_.GetRtspPort());
    download.SetOption(EChannelOption::ReplayStart, piece.start.time);
    download.SetOption(EChannelOption::ReplayEnd, piece.end);
    download.SetOption(EChannelOption::ReplayRateControl, std::string("no"));
    download.SetOption(EChannelOption::RecordingEnd, piece.recordingEnd);
    download.SetOption(EChannelOption::LatestRecordingStart, piece.latestRecordingStart);
    download.SetOption(EChannelOption::ReplayStartKind, piece.start.kind);
    if (piece.start.interval) download.SetOption(EChannelOption::ReplayShownInterval, *piece.start.interval);
    download.SetOption(EChannelOption::ReplayMeetsNext, piece.meetsNext);

    device_.LogInfo(fmt::format("RimVault - filling gap from {} to {}", FormatIso8601Utc(piece.start.time),
                                FormatIso8601Utc(piece.end)));
    // Channel 2 is asked for as "2/recording/play.smp" where channels can be named.
    download.Send(NamesChannels() ? fmt::format("{}/{}", channel, kReplayPath) : std::string(kReplayPath));
}

void CStorageOrdex2Protocol::OnDownloadDone(EDownloadResult result) {
    // Copied, as is the meeting point below, because EndDownload destroys download_ and releases
    // the channel.
    const Attempt attempt = download_->attempt;
    const SPiece piece = download_->piece;
    // A piece that met the next went on to where that one begins.
    const std::optional<ipcam::SPieceStart> meeting =
        piece.meetsNext ? download_->channel->NextPieceStart() : std::optional<ipcam::SPieceStart>();
    const ipcam::SPieceStart reached = meeting.value_or(ipcam::SPieceStart{piece.end});
    EndDownload();
    // Taken and cleared together, so a cancel fails one piece only, even one that arrived whole.
    const bool cancelled = std::exchange(cancelled_, false);
    if (!attempt.IsCurrent()) return;

    SBackfillOperation& progress = *attempt.progress;
    if (cancelled || result != EDownloadResult::Completed) {
        // The operation shares this object, so emptying it also makes a later StartDownload fail
        // until a search refills it.
        progress = {};
        return engine_.OnOperationFailed(attempt.operation, "downloading", static_cast<int>(result));
    }
    // A retry begins every channel at the gap's start, so that moves only once the others are whole. One that the
    // camera cannot replay never is, and a retry's search must find it again to report it.
    ipcam::SRetrieveOperation& operation = *attempt.operation;
    // With one channel, a finished piece from 10:00 to 10:05 that meets no other moves the gap's
    // start to 10:05, and a retry searches from there. With two, pieces of the first leave it at
    // 10:00.
    if (progress.cursor + 1 == progress.results.size() && progress.unreplayable.empty()) {
        operation.gapStart = reached.time;
        operation.seam.reset();
        // Keeps how the pieces met, not just the time, so that a retry can resume there as the
        // next piece would have.
        if (meeting) operation.seam = {progress.results[progress.cursor].channel, *meeting};
    }
    // A piece can end short of the gap because it was cut for length or because its stretch of
    // recordings ended. Both continue on the same channel from the point reached.
    if (EndsGap(piece, operation.gapEnd)) {
        ++progress.cursor;
        return FillNextGap(attempt);
    }
    FillNextGap(attempt, reached);
}

void CStorageOrdex2Protocol::Cancel(bool now) {
    if (!now) {
        // Nothing stops here: the flag is read when the running piece reports its end.
        cancelled_ = true;
        return;
    }
    EndDownload();
    engine_.OnDeviceDisabled(device_.GetNumber());
}

void CStorageOrdex2Protocol::EndDownload() {
    // Makes repeated calls harmless, so the device is asked to release a channel only while a
    // download is held.
    if (!download_) return;
    download_.reset();
    device_.ReleaseDownloadChannel();
}

}  // namespace KORVELPI::ordex2
