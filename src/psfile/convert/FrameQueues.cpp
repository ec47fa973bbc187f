#include "psfile/convert/FrameQueues.h"

#include "psfile/convert/PacketTime.h"
#include "psfile/convert/Results.h"

namespace psconvert {

void FrameQueues::QueuePacket(const _PSFILE_PACKET& packet) {
    std::vector<Frame>& queue = queues_[packet.stream];
    queue.push_back({packet, {packet.payload.begin(), packet.payload.end()}, MillisecondsOf(packet)});
    for (std::size_t i = queue.size() - 1; i > 0 && queue[i - 1].time > queue[i].time; --i) {
        std::swap(queue[i - 1].time, queue[i].time);
    }
}

void FrameQueues::FlushStreamQueue(std::uint16_t stream) {
    const auto queue = queues_.extract(stream);
    if (!queue) return;
    for (Frame& frame : queue.mapped()) {
        frame.packet.payload = frame.payload;
        SetPacketDateTime(frame.packet, frame.time);
        Check(output_.WritePacket(frame.packet));
    }
}

void FrameQueues::FlushAll() {
    while (!queues_.empty()) FlushStreamQueue(queues_.begin()->first);
}

}  // namespace psconvert
