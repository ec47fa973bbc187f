/*
 * Keeps parameter sets in a map sorted by kind and id, and copies them into frames in that order.
 */
#include "rtsp/media/ParameterSetStore.h"

#include <algorithm>

void ParameterSetStore::Store(std::uint8_t nalType, std::uint32_t id, KORVELPI::ByteSpan nal) {
    SEntry& entry = sets_[{nalType, id}];
    // Cameras may repeat a set; an identical one is not marked as changed.
    if (std::ranges::equal(entry.bytes, nal)) return;
    entry.bytes.assign(nal.begin(), nal.end());
    entry.changed = true;
}

bool ParameterSetStore::AppendTo(KM::IMediaFrame& frame) {
    const bool all = frame.GetFrameType() == EFrameType::Intra;
    for (auto& [key, entry] : sets_) {
        if ((all || entry.changed) && !frame.AppendNal(entry.bytes)) return false;
        entry.changed = false;
    }
    return true;
}
