#pragma once

#include <vector>

#include "psfile/Records.h"

namespace psconvert {

/// Subtitles are streams 32 to 47 and frames of a kind of their own. They never reach a recording.
inline constexpr std::uint16_t kFirstTextStream = psfile::kStreamCount;
inline constexpr std::uint16_t kSourceStreamCount = 48;
inline constexpr psfile::FrameKind kTextFrame{5};

}  // namespace psconvert

/// The converter's input.
class IPSConvertSource {
public:
    virtual ~IPSConvertSource() = default;

    /// In seconds when HasDuration, else in packets.
    virtual std::uint32_t GetDuration() const = 0;
    virtual bool HasDuration() const = 0;
    /// By stream number, at least 32 entries; empty on failure.
    virtual std::vector<_PSFILE_STREAM_DESC> GetStreams() = 0;
    /// False at the end. A failure sets `error` in place of the packet, and the end follows it.
    /// The payload is valid until the next call.
    virtual bool GetNextPacket(_PSFILE_PACKET& packet, int& error) = 0;
    virtual void SeekToPacket(std::uint32_t number) = 0;
};
