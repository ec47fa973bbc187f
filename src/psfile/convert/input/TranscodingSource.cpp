/*
 * Runs the read loop for sources that may re-encode. Each step first delivers a queued encoder
 * packet and reads the input only when the queue is empty.
 */
#include "psfile/convert/input/TranscodingSource.h"

namespace psconvert {

bool TranscodingSource::GetNextPacket(_PSFILE_PACKET& packet, int& error) {
    try {
        Read read = Read::Nothing;
        while (read == Read::Nothing) read = Step(packet);
        return read == Read::Packet;
    } catch (const Failure& failure) {
        encoded_.clear();
        ended_ = true;
        error = failure.Result();
        return true;
    }
}

TranscodingSource::Read TranscodingSource::Step(_PSFILE_PACKET& packet) {
    packet = {};
    if (!encoded_.empty()) {
        const std::uint16_t stream = encoded_.front().first;
        // Kept in a member because the delivered payload may point into it; the next queued packet
        // replaces it.
        lent_ = std::move(encoded_.front().second);
        encoded_.pop_front();
        return Deliver(stream, *lent_, packet);
    }
    if (ended_) return Read::End;

    const Read read = DoGetNextPacket(packet);
    if (read != Read::End) return read;
    ended_ = true;
    // The flush can queue more packets, so the end is reported only once a later step finds the
    // queue empty.
    FlushCodecStates();
    return Read::Nothing;
}

PSConvertCodecState::Sink TranscodingSource::SinkOf(std::uint16_t stream) {
    return [this, stream](AVPacket& packet) { encoded_.emplace_back(stream, TakePacket(packet)); };
}

void TranscodingSource::Restart() {
    // Flushing puts the leftovers into the queue, so it must come before the queue is cleared.
    ResultOf([this] { FlushCodecStates(); });
    encoded_.clear();
    ended_ = false;
}

void TranscodingSource::FlushCodecStates() {
    for (const auto& state : codecStates_) {
        if (state) state->FlushCodecState();
    }
}

}  // namespace psconvert
