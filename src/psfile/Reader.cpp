#include <bitset>

#include "psfile/IndexFormat.h"
#include "psfile/PsFile.h"
#include "psfile/Recording.h"

using namespace psfile;

namespace {

/// Two million frames: more than eighteen hours of one stream. In a combined file the data follows the index.
constexpr std::uint64_t kMaxIndexSize = 64 << 20;

using StreamSet = std::bitset<kStreamCount>;

StreamSet SetOf(std::span<const std::uint16_t> streams) {
    StreamSet set;
    for (const std::uint16_t stream : streams) {
        if (stream < kStreamCount) set.set(stream);
    }
    return set;
}

std::uint64_t PassedFrames(const Recording::Cursor& cursor, StreamSet streams) {
    std::uint64_t passed = 0;
    for (std::size_t stream = 0; stream < kStreamCount; ++stream)
        passed += streams[stream] ? cursor.passedOf[stream] : 0;
    return passed;
}

/// Lists frames until the file ends or holds something else. A last frame that is cut short is listed too.
void Scan(Recording& recording) {
    const std::int64_t fileSeconds = recording.data.ChangeSeconds();
    std::array<std::uint8_t, kFrameHeaderSize> bytes{};
    for (std::uint64_t offset = 0; recording.data.ReadAt(recording.dataBase + offset, bytes);) {
        const FrameHeader header(bytes);
        const auto time = header.ScannedTime(fileSeconds);
        if (!header.HasStartCode() || !IsFrameLength(header.Length()) || !time) break;
        auto entry =
            recording.index.EntryFor(header, header.Length(), static_cast<std::uint32_t>(offset / kFrameAlignment));
        entry.time = *time;
        recording.index.Append(entry, Index::Latest::Greatest);
        offset += entry.length;
    }
    recording.index.ranges.clear();
}

Result Load(_PSFILE& file, DiskFile data, DiskFile index, std::uint64_t dataOffset, std::uint64_t indexOffset) {
    psfile_close(file);
    if (!data) return Result::OpenFailed;
    auto recording = std::make_unique<Recording>(Recording{.data = std::move(data), .indexFile = std::move(index)});
    if (recording->indexFile) {
        const Result result = DecodeIndex(recording->indexFile.ReadUpTo(indexOffset, kMaxIndexSize), recording->index);
        if (result != Result::Ok) return result;
    }

    auto map = DecodePreamble(recording->data.ReadUpTo(dataOffset, kMaxPreambleSize));
    if (!map) return Result::ReadFailed;
    recording->dataBase = dataOffset + map->size;
    recording->map = std::move(*map);
    if (!recording->indexFile) Scan(*recording);
    file.recording = std::move(recording);
    return Result::Ok;
}

Result ReadFrame(const Recording& recording, const _PSFILE_INDEX_ENTRY& entry, _PSFILE_PACKET& packet) {
    packet.stream = entry.stream;
    packet.kind = entry.Kind();
    packet.flags = entry.Flags();
    packet.channel = entry.Channel();
    packet.streamTag = entry.StreamTag();
    packet.length = entry.length;
    packet.framesSinceSync = entry.framesSinceSync;
    packet.offset = recording.OffsetOf(entry);
    packet.payload = {};
    entry.time.CopyTo(packet);
    if (packet.frameBuffer.empty()) return Result::Ok;
    if (packet.frameBuffer.size() < entry.length) return Result::BadArgument;

    const auto frame = packet.frameBuffer.first(entry.length);
    if (!recording.data.ReadAt(packet.offset, frame)) return Result::ReadFailed;
    const FrameHeader header(frame);
    if (!header.HasStartCode() || header.PayloadOffset() + header.Padding() > entry.length) return Result::ReadFailed;
    packet.length -= header.Padding();
    packet.payload = frame.first(packet.length).subspan(header.PayloadOffset());
    packet.presentationOffset = header.PresentationOffset();
    packet.items = header.DecodeItems(frame, packet.items);
    return Result::Ok;
}

/// Moves the cursor to just behind frame `target` of the merged streams, and returns that frame.
const _PSFILE_INDEX_ENTRY* MoveCursor(Recording& recording, StreamSet streams, std::uint64_t target) {
    Recording::Cursor& cursor = recording.cursor;
    std::uint64_t passed = PassedFrames(cursor, streams);
    while (passed > target) {
        const std::uint8_t stream = recording.index.entries[--cursor.passed].stream;
        --cursor.passedOf[stream];
        if (streams[stream]) --passed;
    }
    while (const _PSFILE_INDEX_ENTRY* entry = recording.index.Find(kWholeFile, cursor.passed)) {
        ++cursor.passed;
        ++cursor.passedOf[entry->stream];
        if (streams[entry->stream] && passed++ == target) return entry;
    }
    return nullptr;
}

const _PSFILE_INDEX_ENTRY* FindEntry(const _PSFILE& file, std::uint16_t stream, std::uint64_t frame) {
    return file.recording ? file.recording->index.Find(stream, frame) : nullptr;
}

const _PSFILE_STREAM_ENTRY* FindSummary(const _PSFILE& file, std::uint16_t stream) {
    return file.recording ? file.recording->index.Summary(stream) : nullptr;
}

std::int64_t SecondsOf(FrameTime time) {
    _PSFILE_PACKET packet;
    time.CopyTo(packet);
    return psfile_packet_utc_seconds(packet);
}

}  // namespace

Result psfile_open(_PSFILE& file, const std::string& path) {
    return psfile_open_ex(file, path, 0, 0);
}

Result psfile_open_ex(_PSFILE& file, const std::string& path, std::uint64_t dataOffset, std::uint64_t indexOffset) {
    return Load(file, DiskFile::Open(path), DiskFile::Open(indexOffset != 0 ? path : IndexPathOf(path)), dataOffset,
                indexOffset);
}

Result psfile_open_fd(_PSFILE& file, int dataFd, std::FILE* index, std::uint64_t dataOffset,
                      std::uint64_t indexOffset) {
    return Load(file, DiskFile(dataFd), DiskFile::Adopt(index), dataOffset, indexOffset);
}

Result psfile_read_packet(_PSFILE& file, _PSFILE_PACKET& packet) {
    const _PSFILE_INDEX_ENTRY* entry = FindEntry(file, packet.stream, packet.frameNumber);
    return entry ? ReadFrame(*file.recording, *entry, packet) : Result::BadArgument;
}

Result psfile_read_next_packet(_PSFILE& file, _PSFILE_PACKET& packet, std::span<const std::uint16_t> streams) {
    if (packet.frameNumber >= psfile_count_frames(file, streams)) return Result::BadArgument;
    const _PSFILE_INDEX_ENTRY* entry = MoveCursor(*file.recording, SetOf(streams), packet.frameNumber);
    if (!entry) return Result::BadArgument;
    packet.frameNumber = file.recording->cursor.passedOf[entry->stream] - 1;
    return ReadFrame(*file.recording, *entry, packet);
}

std::uint64_t psfile_get_read_position(const _PSFILE& file, std::span<const std::uint16_t> streams) {
    const std::uint64_t passed = file.recording ? PassedFrames(file.recording->cursor, SetOf(streams)) : 0;
    return passed == 0 ? 0 : passed - 1;
}

Result psfile_rewind(_PSFILE& file) {
    if (!file.recording) return Result::BadArgument;
    file.recording->cursor = {};
    return Result::Ok;
}

std::uint64_t psfile_get_frame_count(const _PSFILE& file, std::uint16_t stream) {
    const _PSFILE_STREAM_ENTRY* summary = FindSummary(file, stream);
    return summary ? summary->count : 0;
}

std::uint64_t psfile_count_frames(const _PSFILE& file, std::span<const std::uint16_t> streams) {
    if (streams.size() >= kStreamCount) return 0;
    const StreamSet set = SetOf(streams);
    std::uint64_t total = 0;
    for (std::uint16_t stream = 0; stream < kStreamCount; ++stream) {
        total += set[stream] ? psfile_get_frame_count(file, stream) : 0;
    }
    return total;
}

std::optional<std::uint64_t> psfile_get_frame_offset(const _PSFILE& file, std::uint64_t frame) {
    const _PSFILE_INDEX_ENTRY* entry = FindEntry(file, kWholeFile, frame);
    if (!entry) return std::nullopt;
    return file.recording->OffsetOf(*entry);
}

Result psfile_seek_frame(_PSFILE& file, std::uint64_t frame) {
    const auto offset = psfile_get_frame_offset(file, frame);
    if (!offset) return Result::BadArgument;
    const DiskFile& data = file.recording->data;
    if (::lseek(data.Descriptor(), static_cast<off_t>(*offset), SEEK_SET) < 0) return Result::SeekFailed;
    return FrameHeader(data.ReadUpTo(*offset, kFrameHeaderSize)).HasStartCode() ? Result::Ok : Result::ReadFailed;
}

std::uint64_t psfile_find_sync_frame(const _PSFILE& file, std::int64_t utcSeconds) {
    const _PSFILE_STREAM_ENTRY* whole = FindSummary(file, kWholeFile);
    if (!whole || whole->count == 0 || SecondsOf(whole->first) > utcSeconds) return 0;
    if (SecondsOf(whole->latest) < utcSeconds) return whole->count;

    std::uint64_t sync = 0;
    for (std::uint64_t frame = 0; frame < whole->count; ++frame) {
        const _PSFILE_INDEX_ENTRY* entry = FindEntry(file, kWholeFile, frame);
        if (!entry) continue;
        if (entry->Kind() == FrameKind::Sync) sync = frame;
        if (SecondsOf(entry->time) >= utcSeconds) return sync;
    }
    return whole->count;
}

Result psfile_get_time_range(const _PSFILE& file, std::uint16_t stream, _PSFILE_PACKET& first, _PSFILE_PACKET& last) {
    const _PSFILE_STREAM_ENTRY* summary = FindSummary(file, stream);
    if (!summary || summary->count == 0) return Result::BadArgument;
    first.stream = last.stream = stream;
    summary->first.CopyTo(first);
    summary->latest.CopyTo(last);
    return Result::Ok;
}

Result psfile_get_file_info(const _PSFILE& file, _PSFILE_INFO& info) {
    if (!file.recording || !file.recording->map.info) return Result::BadArgument;
    info = *file.recording->map.info;
    return Result::Ok;
}

Result psfile_get_stream_info(const _PSFILE& file, std::uint16_t stream, _PSFILE_STREAM_DESC& description) {
    if (!file.recording || stream >= file.recording->map.streams.size()) return Result::BadArgument;
    description = file.recording->map.streams[stream];
    if (file.recording->indexFile) {
        const _PSFILE_STREAM_ENTRY& entry = file.recording->index.streams[stream];
        description.channel = entry.channel;
        description.flags = entry.flags;
        description.streamTag = entry.streamTag;
    }
    return Result::Ok;
}

Result psfile_read_range(const _PSFILE& file, std::uint64_t number, _PSFILE_RANGE_INFO& range) {
    if (!file.recording || number >= file.recording->index.ranges.size()) return Result::BadArgument;
    const _PSFILE_RANGE& stored = file.recording->index.ranges[number];
    if (stored.stream >= kStreamCount) return Result::BadArgument;
    range = {stored.stream, stored.flags, stored.first.ToCalendar(), stored.last.ToCalendar()};
    return Result::Ok;
}
