/// The framing of coded video and audio, where containers and recordings differ in it.
#pragma once

#include <optional>
#include <vector>

#include "psfile/Records.h"

namespace psconvert {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kAuHeaderSize = 4;
inline constexpr int kAacFrameSize = 1024;
inline constexpr int kG726Bits = 4;

/// What a container's extra data says of a video stream.
struct VideoConfiguration {
    /// From an avcC or hvcC record, or from bytes that have their start codes already.
    static VideoConfiguration Parse(psfile::StreamType type, KORVELPI::ByteSpan extraData);

    /// Behind start codes, to stand before every key frame.
    Bytes parameterSets;
    /// Of the length before each NAL unit; 0 when the frames have start codes.
    std::size_t lengthSize = 0;
};

/// Appends length-prefixed NAL units behind start codes. False when a length runs past the end.
[[nodiscard]] bool AppendWithStartCodes(Bytes& out, KORVELPI::ByteSpan units, std::size_t lengthSize);

/// `marked` is the container's opinion, which H.264's first slice overrules. Nothing for NAL units without a slice.
std::optional<psfile::FrameKind> KindOfPicture(psfile::StreamType type, KORVELPI::ByteSpan frame, bool marked);

/// The headers of a key frame that a container wants as extra data; nothing when H.264 or H.265 lacks one.
std::optional<Bytes> ExtractParameterSets(psfile::StreamType type, KORVELPI::ByteSpan frame);

/// Appends an AAC frame behind the AU header section of RFC 3640, unless it has one.
void AppendWithAuHeader(Bytes& out, KORVELPI::ByteSpan frame);
/// For AAC LC (ISO/IEC 14496-3, 1.6.2.1).
Bytes AudioSpecificConfig(int sampleRate, int channels);

}  // namespace psconvert
