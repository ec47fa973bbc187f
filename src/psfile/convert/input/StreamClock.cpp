/*
 * Fills gaps in a stream's stamps and measures time from its first packet.
 */
#include "psfile/convert/input/StreamClock.h"

#include <algorithm>

namespace psconvert {

StreamClock::Time StreamClock::Next(const Stamps& stamps) {
    constexpr std::int64_t kDefaultDuration = 33;
    // After a latest stamp of 1000, a packet without stamps or duration is put at 1033.
    const std::int64_t guess = latest_ ? *latest_ + (stamps.duration > 0 ? stamps.duration : kDefaultDuration) : 0;
    const std::int64_t decode = stamps.decode.value_or(stamps.presentation.value_or(guess));
    if (!first_) first_ = decode;
    latest_ = std::max(latest_.value_or(decode), decode);

    // Decode 1000 with presentation 1040 gives an offset of 40; a presentation before decoding
    // gives 0.
    const std::int64_t offset = stamps.presentation.value_or(decode) - decode;
    return {decode - *first_, static_cast<std::uint16_t>(std::clamp<std::int64_t>(offset, 0, UINT16_MAX))};
}

}  // namespace psconvert
