#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "rtsp/media/VideoFrame.h"

/// The latest parameter set of each kind and id, to be put in front of the pictures that need them.
class ParameterSetStore {
public:
    /// Far above what scaling lists and VUI can fill.
    static constexpr std::size_t kMaxSetSize = 4096;

    /// `nalType` orders the kinds as a decoder needs them, in H.264 and H.265 alike.
    void Store(std::uint8_t nalType, std::uint32_t id, KORVELPI::ByteSpan nal);
    /// A key frame gets every set; another picture those that changed since the last one.
    bool AppendTo(KM::IMediaFrame& frame);

private:
    struct SEntry {
        std::vector<std::uint8_t> bytes;
        bool changed = false;
    };

    std::map<std::pair<std::uint8_t, std::uint32_t>, SEntry> sets_;
};
