#include "rtsp/session/BackchannelAudioSource.h"

using KORVELPI::Clock;

namespace transport {
namespace {

constexpr std::uint16_t kMinSampleRate = 1001;
constexpr std::uint16_t kMaxSampleRate = 31999;

}  // namespace

BackchannelAudioSource::BackchannelAudioSource(const SBackchannelParameters& parameters)
    : arrivalTimes_(parameters.arrivalTimes), sampleRate_(parameters.sampleRate) {
    if (sampleRate_ < kMinSampleRate || sampleRate_ > kMaxSampleRate) {
        sampleRate_ = SBackchannelParameters::kDefaultSampleRate;
    }
}

void BackchannelAudioSource::PushAudio(KORVELPI::ByteSpan audio) {
    if (audio.empty()) return;
    while (!queue_.empty() && (queue_.size() >= kMaxQueuedBlocks || queuedBytes_ + audio.size() > kMaxQueuedBytes)) {
        Pop();
    }
    queue_.push_back({{audio.begin(), audio.end()}, Clock::Wall()});
    queuedBytes_ += audio.size();
}

std::optional<OutgoingFrame> BackchannelAudioSource::NextFrame() {
    if (queue_.empty()) return std::nullopt;
    playing_ = Pop();
    const auto duration = std::chrono::microseconds(std::chrono::seconds(playing_.bytes.size())) / sampleRate_;
    return OutgoingFrame{playing_.bytes, arrivalTimes_ ? playing_.arrival : Clock::Wall(), duration};
}

BackchannelAudioSource::SBlock BackchannelAudioSource::Pop() {
    SBlock oldest = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= oldest.bytes.size();
    return oldest;
}

}  // namespace transport
