/// What the library and its user hand each other once a session plays.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "common/ByteReader.h"
#include "common/Clock.h"

namespace transport {

/// A unit that outgrows this is dropped.
inline constexpr std::size_t kMaxUnitSize = 8 << 20;

/// For H.264 and H.265 one NAL unit without start code, for JPEG a whole picture, for MP4V-ES everything up to the
/// marker, for AAC one access unit; other audio and metadata as sent. Always whole.
struct ReceivedFrame {
    KORVELPI::ByteSpan data;  ///< Valid during the call only.
    /// On the local clock until the first sender report, then on the camera's. Equal for all units of a picture.
    KORVELPI::WallTime presentationTime;
    /// The media time since the track's first packet.
    std::chrono::microseconds normalPlayTime{};
    bool synchronized = false;  ///< presentationTime comes from a sender report.
    bool marker = false;        ///< The last unit of a packet with the marker bit.
    bool afterLoss = false;     ///< Something was lost or dropped since the frame before.
    /// When not 0 there is no data: a unit has been dropped on reaching this size.
    std::size_t oversizeBytes = 0;
};

/// An RTP header extension (RFC 3550, 5.3.1).
struct HeaderExtension {
    KORVELPI::ByteSpan data;   ///< From the extension's own 4-byte header to the end of its body.
    std::uint32_t length = 0;  ///< Of the body.
    std::uint16_t profile = 0;
};

struct OutgoingFrame {
    KORVELPI::ByteSpan data;  ///< Of any size. Must stay valid until the source is called again.
    KORVELPI::WallTime presentationTime;
    std::chrono::microseconds duration{};
};

/// The audio for a back-channel. It is asked in every pass in which the frame before has played out.
class FramedSource {
public:
    virtual ~FramedSource() = default;

    virtual std::optional<OutgoingFrame> NextFrame() = 0;
    /// Whether no frame will ever follow.
    virtual bool Ended() const { return false; }
};

}  // namespace transport
