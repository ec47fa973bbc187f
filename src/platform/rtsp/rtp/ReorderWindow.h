#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/Clock.h"
#include "platform/rtsp/rtp/RtpPacket.h"

namespace transport {

/// Puts a track's packets in order and tells where some are missing. A packet that comes in its turn is not copied.
class ReorderWindow {
public:
    static constexpr std::size_t kCapacity = 64;
    static constexpr std::chrono::milliseconds kPatience{100};

    struct Ordered {
        RtpPacket packet;
        bool afterGap = false;
        bool restarted = false;  ///< The sender began a new sequence.
    };

    /// On a connection nothing overtakes, so without `reorders` every packet passes at once.
    explicit ReorderWindow(bool reorders) : reorders_(reorders) {}

    /// The bytes must stay valid until Pull has given nothing. What is not RTP is ignored.
    void Push(KORVELPI::ByteSpan bytes, KORVELPI::SteadyTime now);
    /// Valid until the next call of either.
    std::optional<Ordered> Pull(KORVELPI::SteadyTime now);
    bool IsHolding() const { return !held_.empty(); }

private:
    /// Packets are numbered by an index that neither wraps nor restarts.
    struct Held {
        std::int64_t index;
        KORVELPI::SteadyTime arrival;
        Bytes bytes;
    };

    void Restart(const RtpPacket& packet);
    void Hold(std::int64_t index, KORVELPI::ByteSpan bytes, KORVELPI::SteadyTime now);
    Ordered Release(const RtpPacket& packet, std::int64_t index);

    bool reorders_;
    std::optional<std::uint32_t> source_;
    std::uint16_t highestSequence_ = 0;
    std::int64_t highestIndex_ = 0;
    std::int64_t nextIndex_ = 0;
    std::int64_t restartIndex_ = -1;

    std::optional<Ordered> passing_;
    std::vector<Held> held_;    ///< By index.
    std::vector<Bytes> spare_;  ///< Buffers to use again.
    Bytes stray_;               ///< The last packet, if it was far from the sequence.
};

}  // namespace transport
