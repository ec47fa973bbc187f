#pragma once

#include <cstdint>
#include <optional>

#include "common/ByteReader.h"
#include "common/Clock.h"

namespace KORVELPI {

/// The RTP header extension of a replay (ONVIF Streaming Specification, 6.3).
struct SOnvifReplayExtension {
    bool cleanPoint = false;
    bool endOfSection = false;  ///< The picture is the last before a gap in the recording, or before its end.
    bool discontinuity = false;
    WallTime time;  ///< When the picture was recorded.

    bool operator==(const SOnvifReplayExtension&) const = default;
};

/// `extension` begins with its 4-byte header. Nothing for another profile, or for a body that is too short.
std::optional<SOnvifReplayExtension> ParseOnvifReplayExtension(ByteSpan extension, std::uint16_t profile);

}  // namespace KORVELPI
