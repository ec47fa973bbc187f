/*
 * Leads each video unit through loss handling and the codec's ProcessUnit to Admit, which holds
 * frames back until the first intra picture and drops oversized ones. For audio, it tells a real
 * change of frame length from jitter.
 */
#include "rtsp/media/PacketHandler.h"

#include <algorithm>
#include <cstdlib>

namespace {

/// Cameras vary the length of their audio packets by a few samples, which is no news for the host.
constexpr std::int64_t kFrameLengthJitter = 8;
constexpr std::size_t kMaxUserData = 65536;

}  // namespace

std::optional<SVideoFrame> VideoMediaSessionPacketHandler::ProcessFrame(const SVideoUnit& unit) {
    userData_ = {};
    oversizeBytes_ = 0;
    // Handled even when the unit is empty, since the loss concerns what was gathered before.
    if (unit.afterLoss) OnLoss();
    return unit.data.empty() ? std::nullopt : Admit(ProcessUnit(unit));
}

void VideoMediaSessionPacketHandler::Reset() {
    // Admit holds frames back again until the next intra picture.
    started_ = false;
    size_ = {kUnknown, kUnknown};
}

std::size_t VideoMediaSessionPacketHandler::InitialBufferSize(SPictureSize size) const {
    const double bytes = static_cast<double>(size.width) * size.height * traits_.bytesPerPixel;
    // At 0.375 bytes a pixel, 1920 by 1080 gives 777600. An unknown size of -1 by -1 comes to less
    // than one byte, so the minimum applies.
    return std::max(static_cast<std::size_t>(bytes), traits_.minimumBufferSize);
}

SVideoFrame VideoMediaSessionPacketHandler::WholePicture(const SVideoUnit& unit, EFrameType type) const {
    return {unit.data, type, GetMediaTypeId(), unit.time, tag_};
}

void VideoMediaSessionPacketHandler::SetUserData(const SVideoUnit& unit) {
    userData_ = unit.data.first(std::min(unit.data.size(), kMaxUserData));
}

std::optional<SVideoFrame> VideoMediaSessionPacketHandler::Admit(std::optional<SVideoFrame> frame) {
    if (frame && frame->data.size() > kMaxPictureBytes) {
        NoteOversize(frame->data.size());
        return std::nullopt;
    }
    if (frame && frame->type == EFrameType::Intra) started_ = true;
    return started_ ? frame : std::nullopt;
}

void AudioMediaSessionPacketHandler::SetSamplesPerFrame(std::size_t samples) {
    // Signed, so that a shorter frame compares correctly: 1024 after 1030 differs by 6 and raises
    // nothing.
    if (std::abs(static_cast<std::int64_t>(samples) - format_.samplesPerFrame) > kFrameLengthJitter) {
        RaiseFormatChanged();
    }
    format_.samplesPerFrame = static_cast<std::uint32_t>(samples);
}
