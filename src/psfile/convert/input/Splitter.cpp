/*
 * Gives access to a recording's streams and frames through the psfile functions, and estimates a
 * frame rate from the times of the frames.
 */
#include "psfile/convert/input/Splitter.h"

#include <map>

#include "psfile/convert/PacketTime.h"

using psfile::Result;

std::optional<_PSFILE_STREAM_DESC> PSFileSplitter::GetStreamInfo(std::uint16_t stream) const {
    _PSFILE_STREAM_DESC description;
    if (psfile_get_stream_info(file_, stream, description) != Result::Ok) return std::nullopt;
    return description;
}

std::int64_t PSFileSplitter::GetStartTime(std::uint16_t stream) const {
    _PSFILE_PACKET first;
    _PSFILE_PACKET last;
    return psfile_get_time_range(file_, stream, first, last) == Result::Ok ? psconvert::MillisecondsOf(first) : 0;
}

double PSFileSplitter::GetFrameRate(std::uint16_t stream) {
    std::vector<std::int64_t> times;
    _PSFILE_PACKET packet;
    // Walks through the whole stream, so the cost grows with its length. The packet has no frame
    // buffer, which limits each read to the index.
    for (std::uint32_t frame = 0; ReadPacket(packet, frame, stream); ++frame) {
        times.push_back(psconvert::MillisecondsOf(packet));
    }
    return psconvert::EstimateFrameRate(times);
}

std::uint32_t PSFileSplitter::GetFrameCount(std::uint16_t stream) const {
    return static_cast<std::uint32_t>(psfile_get_frame_count(file_, stream));
}

bool PSFileSplitter::ReadPacket(_PSFILE_PACKET& packet, std::uint32_t frame, std::uint16_t stream) {
    packet.stream = stream;
    packet.frameNumber = frame;
    return psfile_read_packet(file_, packet) == Result::Ok;
}

double psconvert::EstimateFrameRate(std::span<const std::int64_t> times) {
    constexpr double kDefaultRate = 30;
    constexpr std::int64_t kJitterMs = 50;

    std::map<std::int64_t, std::int64_t> counts;
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i] >= times[i - 1]) ++counts[times[i] - times[i - 1]];
    }
    if (counts.empty()) return kDefaultRate;
    // The map is sorted by interval and the first maximum wins, so a tie goes to the shorter
    // interval.
    const std::int64_t usual =
        std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })->first;
    // A usual interval of 40 ms accepts up to 90 ms, and one of 200 ms up to 300 ms.
    const std::int64_t longest = usual + std::max(kJitterMs, usual / 2);

    std::int64_t frames = 0;
    std::int64_t duration = 0;
    for (const auto& [interval, count] : counts) {
        if (interval > longest) break;
        frames += count;
        duration += interval * count;
    }
    // Times of 0, 40, 80, 120 and 5120 leave three intervals of 40 ms, as 5000 is too long: 3 *
    // 1000 / 120 = 25. If all times are equal, the duration is 0 and the default applies.
    return duration > 0 ? static_cast<double>(frames * std::milli::den) / static_cast<double>(duration) : kDefaultRate;
}
