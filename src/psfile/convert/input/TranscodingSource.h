#pragma once

#include <deque>

#include "psfile/convert/input/IPSConvertSource.h"
#include "psfile/convert/transcode/CodecState.h"

namespace psconvert {

/// What both sources share: the codec states of the streams that they re-encode, the packets that have come out
/// of those, and ending after the first failure.
class TranscodingSource : public IPSConvertSource {
public:
    bool GetNextPacket(_PSFILE_PACKET& packet, int& error) final;

protected:
    enum class Read { Packet, Nothing, End };

    /// One read of the input, which gives Nothing when it is skipped or goes into a codec state. May throw a Failure.
    virtual Read DoGetNextPacket(_PSFILE_PACKET& packet) = 0;
    /// Makes a packet of what a codec state has encoded, which lives until the next read.
    virtual Read Deliver(std::uint16_t stream, const AVPacket& encoded, _PSFILE_PACKET& packet) = 0;

    PSConvertCodecState::Sink SinkOf(std::uint16_t stream);
    /// Forgets what the codec states hold, and that the input had ended.
    void Restart();

    std::array<std::unique_ptr<PSConvertCodecState>, psfile::kStreamCount> codecStates_;

private:
    Read Step(_PSFILE_PACKET& packet);
    void FlushCodecStates();

    std::deque<std::pair<std::uint16_t, Handle<AVPacket>>> encoded_;
    Handle<AVPacket> lent_;
    bool ended_ = false;
};

}  // namespace psconvert
