/// Replies and media on one connection (RFC 2326, 10.12).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "common/ByteReader.h"
#include "platform/rtsp/RtspReply.h"

namespace transport {

inline constexpr std::size_t kInterleavedHeaderSize = 4;

/// Only the low 16 bits of the size are written.
inline std::array<std::uint8_t, kInterleavedHeaderSize> InterleavedHeader(std::uint8_t channel, std::size_t size) {
    return {'$', channel, static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
}

struct InterleavedFrame {
    std::uint8_t channel = 0;
    KORVELPI::ByteSpan packet;
};

/// Cuts a connection's bytes, split anywhere, into replies and frames, and skips whatever is neither. It copies
/// only an item that straddles two pieces.
class RtpDeInterleave {
public:
    using Item = std::variant<InterleavedFrame, RtspReply>;

    static constexpr std::size_t kMaxHeadSize = 16 << 10;
    static constexpr std::size_t kMaxBodySize = 128 << 10;

    /// The piece must stay valid until Pull has given nothing.
    void Push(KORVELPI::ByteSpan piece) { piece_ = piece; }
    /// The next whole item; valid until the next call.
    std::optional<Item> Pull();

private:
    /// An item or junk of that size or, when the size exceeds what was scanned, how much to gather before trying again.
    struct Finding {
        std::size_t size = 0;
        std::optional<Item> item;
    };

    Finding Scan(KORVELPI::ByteSpan bytes);
    Finding ScanFrame(KORVELPI::ByteSpan bytes);
    Finding ScanReply(KORVELPI::ByteSpan bytes);
    Finding SkipJunk(KORVELPI::ByteSpan bytes);
    bool Gather(std::size_t size);

    KORVELPI::ByteSpan piece_;
    std::vector<std::uint8_t> kept_;  ///< Comes before piece_.
    std::size_t keptUsed_ = 0;
    bool amidJunk_ = false;
    std::bitset<256> channelsSeen_;
};

}  // namespace transport
