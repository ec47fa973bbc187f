#pragma once

#include <cstdint>
#include <optional>

namespace psconvert {

/// Turns the stamps of one input stream, any of which may be missing, into times since its first packet.
/// Everything is in milliseconds.
class StreamClock {
public:
    struct Stamps {
        std::optional<std::int64_t> decode;
        std::optional<std::int64_t> presentation;
        std::int64_t duration = 0;
    };

    struct Time {
        std::int64_t elapsed = 0;
        std::uint16_t presentationOffset = 0;
    };

    Time Next(const Stamps& stamps);

private:
    std::optional<std::int64_t> first_;
    std::optional<std::int64_t> latest_;
};

}  // namespace psconvert
