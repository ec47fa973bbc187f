#pragma once

#include <map>
#include <vector>

#include "psfile/convert/IPSFile.h"

namespace psconvert {

/// Holds the video frames of each stream that follow a key frame, so that they can be written with rising times
/// although their container stamped them in the order of presentation. A failed write throws a Failure.
class FrameQueues {
public:
    /// Beyond any real group of pictures. A stream without key frames is written whenever this much has gathered.
    static constexpr std::size_t kMaxHeldBytes = 64 << 20;

    explicit FrameQueues(IPSFile& output) : output_(output) {}

    /// Copies the payload. The frames stay in order; only their times change places.
    void QueuePacket(const _PSFILE_PACKET& packet);
    void FlushStreamQueue(std::uint16_t stream);
    /// The lowest stream first.
    void FlushAll();

private:
    struct Frame {
        _PSFILE_PACKET packet;
        std::vector<std::uint8_t> payload;
        std::int64_t time = 0;
    };

    struct Queue {
        std::vector<Frame> frames;
        std::size_t bytes = 0;
    };

    IPSFile& output_;
    std::map<std::uint16_t, Queue> queues_;
};

}  // namespace psconvert
