/*
 * Feeds the frames of a connection to the packet handler of their track and hands what comes out
 * to the session, stamped by the shared clock. AddTrack has to create a handler before Read can
 * deliver anything for that kind. Read lets frames through while the session is Playing, and audio
 * also waits until the video handler has started.
 */
#include "rtsp/session/FrameReaders.h"

#include <fmt/core.h>

#include "rtsp/session/PacketHandlerFactory.h"

using transport::ReceivedFrame;

namespace {

constexpr SPictureSize kUsualPictureSize{1920, 1080};
/// Where the log says that a warning arose.
constexpr std::string_view kVideoReader = "ClientDataProc";
constexpr std::string_view kAudioReader = "ClientAudioDataProc";

}  // namespace

void OstraRtspCommandHandler::FrameReaders::AddTrack(ETrackKind kind, const transport::MediaDescription& track) {
    if (kind == ETrackKind::Video) {
        video_ = CreateVideoPacketHandler(track, videoBuffer_);
        if (video_) ReserveVideoBuffer();
    } else if (kind == ETrackKind::Audio) {
        audio_ = CreateAudioPacketHandler(track, audioBuffer_);
    } else if (kind == ETrackKind::Metadata) {
        metadata_ = CreateMetadataPacketHandler(track);
    }
}

void OstraRtspCommandHandler::FrameReaders::ReserveVideoBuffer() {
    SPictureSize size{session_.GetExpectedWidth(), session_.GetExpectedHeight()};
    // One unknown dimension discards both: 1280x0 is sized as 1920x1080.
    if (size.width <= 0 || size.height <= 0) size = kUsualPictureSize;
    const std::size_t bytes = video_->InitialBufferSize(size);
    video_->Reserve(bytes);
    session_.ReportError(
        SRtspLastError::kBufferSizeChosen, "HandleRtspSetupState",
        fmt::format("Using {}x{}, Video buffer initial size set to {}", size.width, size.height, bytes));
}

void OstraRtspCommandHandler::FrameReaders::Read(ETrackKind kind, const ReceivedFrame& frame) {
    if (session_.state_ != ERtspSessionState::Playing) return;
    if (frame.oversizeBytes != 0) {
        ReportOversize(kind, frame.oversizeBytes, transport::kMaxUnitSize);
        // The handler gets no bytes, just the loss flag, so that it knows of the gap before the
        // next frame arrives.
        if (kind == ETrackKind::Video && video_) video_->ProcessFrame({.afterLoss = true});
    } else if (kind == ETrackKind::Video && video_) {
        ClientDataProc(frame);
    } else if (kind == ETrackKind::Audio && audio_) {
        ClientAudioDataProc(frame);
    } else if (kind == ETrackKind::Metadata && metadata_) {
        ClientMetaDataProc(frame);
    }
}

void OstraRtspCommandHandler::FrameReaders::ClientDataProc(const ReceivedFrame& frame) {
    // The empty frame is reported but still processed, since its marker and loss flag matter to
    // the handler too.
    if (frame.data.empty()) session_.ReportError(SRtspLastError::kEmptyFrame, kVideoReader, "No bytes in frame");

    const KORVELPI::WallTime time = Stamp(ETrackKind::Video, frame);
    const std::optional<SVideoFrame> picture = video_->ProcessFrame({frame.data, time, frame.marker, frame.afterLoss});
    if (const std::size_t bytes = video_->OversizeBytes(); bytes > kMaxPictureBytes) {
        ReportOversize(ETrackKind::Video, bytes, kMaxPictureBytes);
    }
    if (picture) {
        session_.OnVideoFrame(*picture);
    } else if (!video_->UserData().empty()) {
        // User data goes out on its own when the frame completed no picture.
        session_.OnUserData(video_->UserData(), time);
    }
}

void OstraRtspCommandHandler::FrameReaders::ClientAudioDataProc(const ReceivedFrame& frame) {
    // A recording begins with a key frame.
    if (video_ && !video_->IsStarted()) return;
    // Audio held back above is dropped, not queued, and does not reach the clock. Without a video
    // handler there is nothing to wait for, so sound flows from the first frame.
    const KORVELPI::ByteSpan audio = audio_->ProcessFrame(frame.data);
    if (!audio.empty()) session_.OnAudioFrame(audio, Stamp(ETrackKind::Audio, frame));
}

void OstraRtspCommandHandler::FrameReaders::ClientMetaDataProc(const ReceivedFrame& frame) {
    session_.OnMetadata(metadata_->ProcessFrame(frame.data), Stamp(ETrackKind::Metadata, frame));
}

// `bytes` must not be below `limit`: the difference is unsigned and would wrap around.
void OstraRtspCommandHandler::FrameReaders::ReportOversize(ETrackKind kind, std::size_t bytes, std::size_t limit) {
    session_.ReportError(
        SRtspLastError::kOversizeFrame, kind == ETrackKind::Video ? kVideoReader : kAudioReader,
        fmt::format("{} byte frame exceeded max of {} By {} Bytes, Buffer Increased.", bytes, limit, bytes - limit));
}

void OstraRtspCommandHandler::FrameReaders::FlushVideo() {
    // The handler may hold several pictures, so it is asked until it has none left. `closed_` is
    // tested again on each round because OnVideoFrame may close the connection. Unlike Read, this
    // does not ask for the Playing state.
    while (video_ && !closed_) {
        const std::optional<SVideoFrame> picture = video_->Flush();
        if (!picture) return;
        session_.OnVideoFrame(*picture);
    }
}

KORVELPI::WallTime OstraRtspCommandHandler::FrameReaders::Stamp(ETrackKind kind, const ReceivedFrame& frame) {
    return clock_.Stamp(kind, frame, KORVELPI::Clock::Wall());
}
