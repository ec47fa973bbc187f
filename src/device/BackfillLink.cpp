#include "device/BackfillLink.h"

#include <korvelpi/korvelpi.h>

#include <chrono>
#include <utility>

#include "common/Files.h"
#include "context/PrimaryContext.h"
#include "device/Input.h"
#include "models/api1/BaseModel.h"
#include "rimvault/download/DownloadChannel.h"
#include "rimvault/download/PsFileStore.h"
#include "rimvault/ordex2/Timeline.h"

namespace KORVELPI {
namespace {

/// Lets a camera that has just come back settle before its storage is searched.
constexpr std::chrono::seconds kSearchDelay{30};

using SExpectedVideo = OstraRTSPInput::SExpectedVideo;

/// What the input's primary stream has shown, and the usual values where it has not.
SExpectedVideo VideoOf(const CInput* input) {
    constexpr SExpectedVideo kUsual{.width = 1920, .height = 1080, .frameRate = 30};
    SExpectedVideo video = input ? input->GetPrimaryContext().Expected() : kUsual;
    if (video.width <= 0 || video.height <= 0) {
        video.width = kUsual.width;
        video.height = kUsual.height;
    }
    if (video.frameRate <= 0) video.frameRate = kUsual.frameRate;
    return video;
}

psfile::StreamType StreamTypeOf(int codec) {
    if (codec == ipcam::kCodecH264) return psfile::StreamType::H264;
    if (codec == ipcam::kCodecH265) return psfile::StreamType::H265;
    return codec == ipcam::kCodecMpeg4 ? psfile::StreamType::Mpeg4 : psfile::StreamType::MotionJpeg;
}

ipcam::SMediaStreamInfo DescribeStream(const CInput& input) {
    const SExpectedVideo video = VideoOf(&input);
    return {.name = input.GetPrimaryContext().GetVideoInputName(),
            .type = StreamTypeOf(video.codec),
            .width = static_cast<std::uint16_t>(video.width),
            .height = static_cast<std::uint16_t>(video.height)};
}

}  // namespace

bool BackfillLink::IsSupported() const {
    return engine_ ? engine_->IsDeviceRecording(device_.GetNumber()) : supported_;
}

void BackfillLink::SetConnected(bool connected) {
    if (std::exchange(connected_, connected) == connected || !engine_) return;
    Report();
    if (!connected && channel_) device_.GetModel()->CancelRecordings(false);
}

void BackfillLink::RepeatConnected() {
    if (connected_ && engine_) Report();
}

void BackfillLink::Interrupt() {
    search_.Cancel();
    connected_ = false;
    if (!engine_) return;
    Report();
    if (CBaseModel* model = device_.GetModel()) model->CancelRecordings(true);
}

void BackfillLink::Report() {
    using ipcam::EDeviceConnection;
    engine_->OnDeviceConnectionChanged({device_.GetNumber(), kPluginId},
                                       connected_ ? EDeviceConnection::Connected : EDeviceConnection::Disconnected,
                                       Clock::Wall());
}

void BackfillLink::StartRetrieve(const ipcam::RetrieveOperationPtr& operation) {
    if (!device_.GetModel()) return;
    search_ = ipcam::GetDelayedExecutor().ScheduleAfter(kSearchDelay, [this, operation] { Search(operation); });
}

void BackfillLink::Search(const ipcam::RetrieveOperationPtr& operation) {
    device_.GetModel()->SearchRecordings(operation);
    // The camera at this address may no longer be one with storage; left running, the operation would block all others.
    if (engine_ && !operation->protocolData.has_value()) engine_->OnOperationFailed(operation, "searching", 0);
}

void BackfillLink::SetBackfillPath(const ipcam::RetrieveOperationPtr& operation) {
    CBaseModel* model = device_.GetModel();
    if (!model) return;
    directory_ = operation->outputDirectory;
    device_.LogInfo("Backfill video will be written to " + QuotePath(directory_));
    model->DownloadRecordings(operation);
}

std::uint64_t BackfillLink::EstimateRecordingBytes(const CInput* input, std::chrono::seconds duration) {
    const SExpectedVideo video = VideoOf(input);
    return ordex2::EstimateRecordingBytes(static_cast<std::uint32_t>(video.width),
                                          static_cast<std::uint32_t>(video.height),
                                          static_cast<std::uint32_t>(video.frameRate), duration);
}

std::shared_ptr<ipcam::IDownloadChannel> BackfillLink::CreateDownloadChannel(std::uint32_t number,
                                                                             const CInput* input) {
    std::vector<ipcam::SMediaStreamInfo> streams;
    if (input) streams.push_back(DescribeStream(*input));
    // A later bank's channels are replayed by name whatever the camera's age, and must not share one file name.
    const bool byChannel =
        device_.IsCgiVersionAtLeast() || (device_.GetBank() != 0 && device_.GetBankChannelCount() > 1);
    auto store = std::make_unique<ipcam::CPsFileStore>(directory_, kPluginId, device_.GetNumber(),
                                                       byChannel ? std::optional(number) : std::nullopt);
    channel_ = std::make_shared<CLive555DownloadChannel>(std::move(store), streams);
    session_ = std::any_cast<OstraRtspCommandHandler*>(channel_->GetHandle());
    return channel_;
}

void BackfillLink::ReleaseDownloadChannel() {
    session_ = nullptr;
    channel_.reset();
}

void BackfillLink::FillFdSets(DescriptorSet& descriptors) {
    if (session_) session_->FdSet(descriptors);
}

void BackfillLink::ProcessFdSets(const DescriptorSet& descriptors) {
    if (session_) session_->Perform(descriptors);
}

}  // namespace KORVELPI
