/*
 * Keeps a copy of each queued frame until its stream is flushed, and by then has sorted the times
 * but not the frames.
 */
#include "psfile/convert/FrameQueues.h"

#include "psfile/convert/PacketTime.h"
#include "psfile/convert/Results.h"

namespace psconvert {

void FrameQueues::QueuePacket(const _PSFILE_PACKET& packet) {
    auto& [frames, bytes] = queues_[packet.stream];
    frames.push_back({packet, {packet.payload.begin(), packet.payload.end()}, MillisecondsOf(packet)});
    // One step of an insertion sort over the times alone: frames stamped 120, 40, 80 leave as 40,
    // 80, 120, in their order of arrival.
    for (std::size_t i = frames.size() - 1; i > 0 && frames[i - 1].time > frames[i].time; --i) {
        std::swap(frames[i - 1].time, frames[i].time);
    }
    bytes += sizeof(Frame) + packet.payload.size();
    if (bytes > kMaxHeldBytes) FlushStreamQueue(packet.stream);
}

void FrameQueues::FlushStreamQueue(std::uint16_t stream) {
    // Taken out of the map before writing, so a failed write cannot bring the same frames back in
    // a later flush.
    const auto queue = queues_.extract(stream);
    if (!queue) return;
    for (Frame& frame : queue.mapped().frames) {
        frame.packet.payload = frame.payload;
        SetPacketDateTime(frame.packet, frame.time);
        Check(output_.WritePacket(frame.packet));
    }
}

void FrameQueues::FlushAll() {
    while (!queues_.empty()) FlushStreamQueue(queues_.begin()->first);
}

}  // namespace psconvert
