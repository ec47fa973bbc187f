/*
 * Builds pictures by appending units behind start codes in growing storage, and recycles the
 * frames through one idle list per type.
 */
#include "rtsp/media/VideoFrame.h"

#include <algorithm>

#include "rtsp/codecs/StartCodes.h"

namespace KM {
namespace {

constexpr SMediaBufferRule kFrameStorage{"Frame", 4096, kMaxPictureBytes, 1.25};

}  // namespace

VideoFrame::VideoFrame(EFrameType type) : type_(type), storage_(kFrameStorage) {}

bool VideoFrame::AppendNal(KORVELPI::ByteSpan nal) {
    // A frame of 100 bytes that takes a unit of 50 needs 154. size_ moves only after both copies,
    // so a refusal leaves the frame as it was.
    const std::size_t needed = size_ + kLongStartCode.size() + nal.size();
    if (needed > kMaxPictureBytes) return false;
    const std::span<std::uint8_t> room = storage_.GetBuffer(needed);
    if (room.size() < needed) return false;

    std::uint8_t* const behindStartCode = std::copy(kLongStartCode.begin(), kLongStartCode.end(), &room[size_]);
    std::copy(nal.begin(), nal.end(), behindStartCode);
    size_ = needed;
    return true;
}

FramePtr NewVideoFrame(EFrameType type) {
    return std::make_unique<VideoFrame>(type);
}

}  // namespace KM

KM::FramePtr FramePool::Acquire(EFrameType type) {
    std::vector<KM::FramePtr>& idle = idle_[static_cast<std::size_t>(type)];
    if (idle.empty()) return KM::NewVideoFrame(type);

    KM::FramePtr frame = std::move(idle.back());
    idle.pop_back();
    // Only the length is cleared. The time stamp and tag keep their old values until the caller
    // sets them.
    frame->Reset();
    return frame;
}

void FramePool::Release(KM::FramePtr frame) {
    if (!frame) return;
    std::vector<KM::FramePtr>& idle = idle_[static_cast<std::size_t>(frame->GetFrameType())];
    idle.push_back(std::move(frame));
}
