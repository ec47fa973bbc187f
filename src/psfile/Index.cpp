#include "psfile/Index.h"

#include <algorithm>

namespace psfile {
namespace {

constexpr std::int64_t kLongestGapMs = 1000;

void Count(_PSFILE_STREAM_ENTRY& summary, const _PSFILE_INDEX_ENTRY& entry, std::uint32_t frame, Index::Latest latest) {
    if (summary.count++ == 0) {
        summary.firstFrame = frame;
        summary.first = entry.time;
    }
    summary.latestFrame = frame;
    summary.latest = latest == Index::Latest::Greatest ? std::max(summary.latest, entry.time) : entry.time;
    summary.flags |= entry.Flags();
}

void ExtendRanges(Index& index, const _PSFILE_INDEX_ENTRY& entry) {
    std::optional<_PSFILE_RANGE>& open = index.openRanges[entry.stream];
    if (open) {
        // Date words are subtracted as they are, so a new month also starts a new range, as the host expects.
        const std::int64_t days = entry.time.dateWord - open->last.dateWord;
        const std::int64_t gap = days * kMillisecondsPerDay + entry.time.dayMs - open->last.dayMs;
        if (gap <= kLongestGapMs && entry.Flags() == open->flags) {
            if (gap > 0) open->last = entry.time;
            return;
        }
        index.ranges.push_back(*open);
    }
    open = _PSFILE_RANGE{entry.stream, entry.Flags(), entry.time, entry.time};
}

}  // namespace

_PSFILE_INDEX_ENTRY Index::EntryFor(const FrameHeader& header, std::uint32_t length, std::uint32_t position) const {
    _PSFILE_INDEX_ENTRY entry{.stream = header.Stream(),
                              .kindByte = header.KindByte(),
                              .channelByte = header.ChannelByte(),
                              .length = length,
                              .time = header.Time(),
                              .position = position};
    const auto& earlier = framesOf[entry.stream];
    if (!earlier.empty()) entry.previous = earlier.back();
    if (entry.Kind() >= FrameKind::Predicted) {
        const int before = earlier.empty() ? 0 : entries[earlier.back()].framesSinceSync;
        entry.framesSinceSync = static_cast<std::uint16_t>(before + 1);
    }
    return entry;
}

void Index::Append(const _PSFILE_INDEX_ENTRY& entry, Latest latest) {
    const auto frame = static_cast<std::uint32_t>(entries.size());
    entries.push_back(entry);
    framesOf[entry.stream].push_back(frame);
    Count(file, entry, frame, latest);
    Count(streams[entry.stream], entry, frame, latest);
    ExtendRanges(*this, entry);
}

void Index::FinishRanges() {
    for (std::optional<_PSFILE_RANGE>& open : openRanges) {
        if (open) ranges.push_back(*open);
        open.reset();
    }
}

void Index::FollowLinks() {
    for (std::uint16_t stream = 0; stream < kStreamCount; ++stream) {
        std::uint32_t frame = streams[stream].firstFrame;
        while (framesOf[stream].size() < streams[stream].count) {
            const _PSFILE_INDEX_ENTRY* entry = Find(kWholeFile, frame);
            if (!entry || entry->stream != stream) break;
            framesOf[stream].push_back(frame);
            if (entry->next <= frame) break;
            frame = entry->next;
        }
    }
}

const _PSFILE_STREAM_ENTRY* Index::Summary(std::uint16_t stream) const {
    if (stream == kWholeFile) return &file;
    return stream < kStreamCount ? &streams[stream] : nullptr;
}

const _PSFILE_INDEX_ENTRY* Index::Find(std::uint16_t stream, std::uint64_t frame) const {
    if (stream != kWholeFile) {
        if (stream >= kStreamCount || frame >= framesOf[stream].size()) return nullptr;
        frame = framesOf[stream][frame];
    }
    return frame < entries.size() && entries[frame].IsValid() ? &entries[frame] : nullptr;
}

}  // namespace psfile
