/*
 * Queues the host's mu-law audio and hands it out block by block in the codec that the camera's
 * track takes. TalkFormatOf chooses that codec from the track's formats, and the source is built
 * with it. PushAudio stamps and stores blocks, and NextFrame removes the oldest, converts it and
 * works out how long it plays. Both sides remove blocks through Pop, which keeps queuedBytes_ in
 * step with the queue.
 */
#include "rtsp/session/BackchannelAudioSource.h"

#include <algorithm>

#include "common/ByteWriter.h"
#include "rtsp/codecs/G711.h"

using KORVELPI::Clock;

namespace transport {
namespace {

constexpr std::uint16_t kMinSampleRate = 1001;
constexpr std::uint16_t kMaxSampleRate = 31999;

/// None when the host's audio cannot become the format's sample for sample: another codec, another clock rate than
/// the talk's, or more than one channel. The packets' durations and time stamps count at the talk's rate.
std::optional<EBackchannelCodec> BackchannelCodecOf(const MediaFormat& format, std::uint32_t sampleRate) {
    if (format.clockRate != sampleRate || format.channels != 1) return std::nullopt;
    if (format.codecName == "PCMU") return EBackchannelCodec::MuLaw;
    if (format.codecName == "PCMA") return EBackchannelCodec::ALaw;
    if (format.codecName == "L16") return EBackchannelCodec::Linear16;
    return std::nullopt;
}

}  // namespace

std::uint16_t TalkSampleRate(const SBackchannelParameters& parameters) {
    const std::uint16_t rate = parameters.sampleRate;
    // Both limits are themselves allowed: 8000 and 16000 are kept, while 1000 and 32000 give the
    // default.
    return rate < kMinSampleRate || rate > kMaxSampleRate ? SBackchannelParameters::kDefaultSampleRate : rate;
}

std::optional<STalkFormat> TalkFormatOf(const MediaDescription& track, const SBackchannelParameters& parameters) {
    const auto talk = [rate = TalkSampleRate(parameters)](const MediaFormat& format) -> std::optional<STalkFormat> {
        const std::optional<EBackchannelCodec> codec = BackchannelCodecOf(format, rate);
        if (!codec) return std::nullopt;
        return STalkFormat{format, *codec};
    };
    // The track's main format has precedence over the others, which follow in their listed order.
    if (std::optional<STalkFormat> first = talk(track.Format())) return first;
    for (const MediaFormat& format : track.otherFormats) {
        if (std::optional<STalkFormat> found = talk(format)) return found;
    }
    return std::nullopt;
}

BackchannelAudioSource::BackchannelAudioSource(const SBackchannelParameters& parameters, EBackchannelCodec codec)
    : arrivalTimes_(parameters.arrivalTimes), sampleRate_(TalkSampleRate(parameters)), codec_(codec) {}

void BackchannelAudioSource::PushAudio(KORVELPI::ByteSpan audio) {
    // An empty block would take up a place in the queue and play for no time.
    if (audio.empty()) return;
    // Room is made before the block is added. One that alone exceeds the byte limit empties the
    // queue and is still taken, and the test for an empty queue ends the loop then.
    while (!queue_.empty() && (queue_.size() >= kMaxQueuedBlocks || queuedBytes_ + audio.size() > kMaxQueuedBytes)) {
        Pop();
    }
    queue_.push_back({{audio.begin(), audio.end()}, Clock::Wall()});
    queuedBytes_ += audio.size();
}

std::optional<OutgoingFrame> BackchannelAudioSource::NextFrame() {
    if (queue_.empty()) return std::nullopt;
    playing_ = Pop();
    // One byte is one sample. Going to microseconds before the division keeps the fraction of a
    // second: 160 bytes at 8000 a second give 20000 microseconds.
    const auto duration = std::chrono::microseconds(std::chrono::seconds(playing_.bytes.size())) / sampleRate_;
    const KORVELPI::WallTime time = arrivalTimes_ ? playing_.arrival : Clock::Wall();
    // Converted in place, as both codecs take one byte a sample.
    if (codec_ == EBackchannelCodec::ALaw) g711::ConvertMuLawToALaw(playing_.bytes, playing_.bytes);
    if (codec_ != EBackchannelCodec::Linear16) return OutgoingFrame{playing_.bytes, time, duration};

    // RFC 3551, 4.5.11: in network order.
    linear_.clear();
    KORVELPI::ByteWriter writer(linear_);
    // Each code becomes two bytes, so 160 codes fill 320. The duration was taken from the mu-law
    // bytes and stays right.
    for (const std::uint8_t code : playing_.bytes) writer.U16Be(static_cast<std::uint16_t>(g711::MuLawToLinear(code)));
    return OutgoingFrame{linear_, time, duration};
}

BackchannelAudioSource::SBlock BackchannelAudioSource::Pop() {
    SBlock oldest = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= oldest.bytes.size();
    return oldest;
}

}  // namespace transport
