#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/storage/Storage.h"

namespace sim {

/// The SDP of a replay in this format: one video track, "track1".
std::string DescribeReplay(const VideoFormat& format);

/// Turns the pictures of one PLAY request into RTP packets, each with the ONVIF replay header extension.
class ReplayPacketizer {
public:
    ReplayPacketizer(std::uint8_t requestNumber, const Storage::Habits& habits)
        : requestNumber_(requestNumber), marksEnds_(habits.marksEnd), setsMarker_(habits.setsMarker) {}

    std::vector<std::string> Packets(const Storage::Picture& picture, bool endsRange);
    /// Gives packets of a picture that is sent again the next sequence numbers, and keeps all else.
    void Renumber(std::vector<std::string>& packets);

private:
    std::uint8_t requestNumber_;
    bool marksEnds_;  ///< Of recordings, as the end of a section.
    bool setsMarker_;
    std::uint16_t sequence_ = 0;
    bool started_ = false;
};

}  // namespace sim
