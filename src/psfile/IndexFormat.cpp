#include "psfile/IndexFormat.h"

#include <algorithm>

#include "common/ByteWriter.h"

namespace psfile {
namespace {

using KORVELPI::ByteReader;
using KORVELPI::ByteWriter;

constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kRangeSize = 16;

struct _PSFILE_INDEX_HEADER {
    std::uint32_t streamCount = 0;
    _PSFILE_STREAM_ENTRY file;
    std::uint32_t rangeCount = 0;
};

void WriteTimes(ByteWriter& out, FrameTime first, FrameTime last) {
    out.U16Le(first.dateWord);
    out.U16Le(last.dateWord);
    out.U32Le(first.dayMs);
    out.U32Le(last.dayMs);
}

void ReadTimes(ByteReader& in, FrameTime& first, FrameTime& last) {
    first.dateWord = in.U16Le();
    last.dateWord = in.U16Le();
    first.dayMs = in.U32Le();
    last.dayMs = in.U32Le();
}

std::optional<_PSFILE_INDEX_HEADER> ReadHeader(ByteReader in) {
    if (in.U32Le() == 0 || in.U32Le() != kIndexHeaderSize || in.U32Le() != kEntrySize || in.U32Le() != kEntrySize) {
        return std::nullopt;
    }
    _PSFILE_INDEX_HEADER header{.streamCount = in.U32Le(), .file = {.count = in.U32Le()}};
    if (header.streamCount > kStreamCount) return std::nullopt;
    ReadTimes(in, header.file.first, header.file.latest);
    if (in.U32Le() == kRangeSize) header.rangeCount = in.U32Le();
    return header;
}

_PSFILE_STREAM_ENTRY ReadStream(ByteReader in) {
    _PSFILE_STREAM_ENTRY stream{.count = in.U32Le(), .firstFrame = in.U32Le(), .latestFrame = in.U32Le()};
    ReadTimes(in, stream.first, stream.latest);
    stream.channel = in.U8();
    stream.flags = in.U8();
    stream.streamTag = in.U8();
    return stream;
}

_PSFILE_INDEX_ENTRY ReadEntry(ByteReader in) {
    _PSFILE_INDEX_ENTRY entry{.stream = in.U8()};
    in.Skip(1);
    entry.kindByte = in.U8();
    entry.channelByte = in.U8();
    entry.length = std::uint32_t{in.U16Le()} << 5;
    entry.time = {in.U16Le(), in.U32Le()};
    entry.position = in.U32Le();
    entry.previous = in.U32Le();
    entry.next = in.U32Le();
    entry.framesSinceSync = in.U16Le();
    entry.length |= (in.U8() & 1U) << 21;
    return entry;
}

_PSFILE_RANGE ReadRange(ByteReader in) {
    _PSFILE_RANGE range{.stream = in.U8(), .flags = in.U8()};
    if (in.U8() != 0) range.stream = kStreamCount;
    in.Skip(1);
    ReadTimes(in, range.first, range.last);
    return range;
}

void Rebuild(ByteReader& in, Index& index) {
    for (_PSFILE_STREAM_ENTRY& stream : index.streams)
        stream = {.channel = stream.channel, .streamTag = stream.streamTag};
    while (in.Remaining() >= kEntrySize) {
        const _PSFILE_INDEX_ENTRY entry = ReadEntry(ByteReader(in.Take(kEntrySize)));
        // A writer that died while closing left range records, which have a zero where a frame has its kind byte.
        if (!entry.IsValid() || entry.kindByte == 0) break;
        _PSFILE_STREAM_ENTRY& stream = index.streams[entry.stream];
        if (stream.count == 0) stream = {.channel = entry.Channel(), .streamTag = entry.StreamTag()};
        index.Append(entry, Index::Latest::Greatest);
    }
    index.FinishRanges();
}

}  // namespace

std::vector<std::uint8_t> EncodeIndexHead(const Index& index) {
    std::vector<std::uint8_t> bytes;
    ByteWriter out(bytes);
    out.U32Le(kVersion);
    out.U32Le(kIndexHeaderSize);
    out.U32Le(kEntrySize);
    out.U32Le(kEntrySize);
    out.U32Le(kStreamCount);
    out.U32Le(index.file.count);
    WriteTimes(out, index.file.first, index.file.latest);
    out.U32Le(kRangeSize);
    out.U32Le(static_cast<std::uint32_t>(index.ranges.size()));
    bytes.resize(kIndexHeaderSize);

    for (const _PSFILE_STREAM_ENTRY& stream : index.streams) {
        const std::size_t end = bytes.size() + kEntrySize;
        out.U32Le(stream.count);
        out.U32Le(stream.firstFrame);
        out.U32Le(stream.latestFrame);
        WriteTimes(out, stream.first, stream.latest);
        out.Bytes(std::array{stream.channel, stream.flags, stream.streamTag});
        bytes.resize(end);
    }
    return bytes;
}

std::vector<std::uint8_t> EncodeEntry(const _PSFILE_INDEX_ENTRY& entry) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kEntrySize);
    ByteWriter out(bytes);
    out.Bytes(std::array{entry.stream, std::uint8_t{0}, entry.kindByte, entry.channelByte});
    out.U16Le(static_cast<std::uint16_t>(entry.length >> 5));
    out.U16Le(entry.time.dateWord);
    out.U32Le(entry.time.dayMs);
    out.U32Le(entry.position);
    out.U32Le(entry.previous);
    out.U32Le(entry.next);
    out.U16Le(entry.framesSinceSync);
    out.U8(static_cast<std::uint8_t>(entry.length >> 21));
    bytes.resize(kEntrySize);
    return bytes;
}

std::vector<std::uint8_t> EncodeRanges(std::span<const _PSFILE_RANGE> ranges) {
    std::vector<std::uint8_t> bytes;
    ByteWriter out(bytes);
    for (const _PSFILE_RANGE& range : ranges) {
        out.U8(range.stream);
        out.U8(range.flags);
        out.Fill(2, 0);
        WriteTimes(out, range.first, range.last);
    }
    return bytes;
}

Result DecodeIndex(KORVELPI::ByteSpan bytes, Index& index) {
    ByteReader in(bytes);
    const auto header = ReadHeader(ByteReader(in.Take(kIndexHeaderSize)));
    if (!in.Ok()) return Result::ReadFailed;
    if (!header) return Result::BadArgument;
    for (std::uint32_t i = 0; i < header->streamCount; ++i)
        index.streams[i] = ReadStream(ByteReader(in.Take(kEntrySize)));
    if (!in.Ok()) return Result::ReadFailed;

    if (header->file.count == 0) {
        Rebuild(in, index);
        return Result::Ok;
    }

    // The counts are believed only as far as the file bears them out.
    index.file = header->file;
    while (index.entries.size() < index.file.count && in.Remaining() >= kEntrySize) {
        index.entries.push_back(ReadEntry(ByteReader(in.Take(kEntrySize))));
    }
    const bool whole = index.entries.size() == index.file.count;
    if (!whole ||
        std::ranges::any_of(index.streams, [&](const auto& stream) { return stream.count > index.file.count; })) {
        return Result::ReadFailed;
    }
    while (index.ranges.size() < header->rangeCount && in.Remaining() >= kRangeSize) {
        index.ranges.push_back(ReadRange(ByteReader(in.Take(kRangeSize))));
    }
    index.FollowLinks();
    return Result::Ok;
}

}  // namespace psfile
