#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/Files.h"
#include "psfile/IndexFormat.h"
#include "psfile/PsFile.h"
#include "psfile/Recording.h"

using KORVELPI::ByteSpan;
using namespace psfile;

namespace {

constexpr std::array<std::uint8_t, kFrameAlignment> kZeros{};
constexpr std::uint64_t kWriteBackStep = 1 << 20;

bool IsAcceptable(const _PSFILE_INFO& info, std::span<const _PSFILE_STREAM_DESC> streams) {
    return streams.size() == kStreamCount && info.flag == 0;
}

/// A failure is no error: the files then grow as they are written.
void Preallocate(Recording& recording, std::int64_t expectedSize) {
    constexpr std::int64_t kBlock = 4096;
    constexpr std::int64_t kLargeIndex = 10 << 20;
    const std::int64_t total = expectedSize / kBlock * kBlock;
    const std::int64_t indexSize = total < 2 * kLargeIndex ? kBlock : kLargeIndex;
    ::fallocate(recording.data.Descriptor(), 0, 0, std::max(total - indexSize, kBlock));
    ::fallocate(recording.indexFile.Descriptor(), 0, 0, indexSize);
    recording.writing->preallocated = true;
}

Result Start(_PSFILE& file, DiskFile data, DiskFile index, const _PSFILE_INFO& info,
             std::span<const _PSFILE_STREAM_DESC> streams) {
    if (!data || !index) return Result::OpenFailed;
    if (!IsAcceptable(info, streams)) return Result::BadArgument;
    const off_t start = ::lseek(data.Descriptor(), 0, SEEK_CUR);
    if (start < 0) return Result::SeekFailed;

    auto recording = std::make_unique<Recording>(Recording{.data = std::move(data), .indexFile = std::move(index)});
    for (std::size_t i = 0; i < kStreamCount; ++i) {
        recording->index.streams[i] = {.channel = streams[i].channel, .streamTag = streams[i].streamTag};
    }
    const auto preamble = EncodePreamble(info, streams);
    if (!recording->indexFile.WriteAt(0, {EncodeIndexHead(recording->index)}) ||
        !recording->data.WriteAt(static_cast<std::uint64_t>(start), {preamble})) {
        return Result::WriteFailed;
    }
    recording->map = DecodePreamble(preamble).value();
    recording->dataBase = static_cast<std::uint64_t>(start) + preamble.size();
    recording->writing = Recording::Writing{.dataEnd = recording->dataBase};
    file.recording = std::move(recording);
    return Result::Ok;
}

/// The recording, provided it is being written and that stream of it is in use.
Recording* WriterOf(_PSFILE& file, std::uint16_t stream) {
    Recording* recording = file.recording.get();
    const bool usable = recording && recording->writing && stream < kStreamCount &&
                        recording->map.streams[stream].type != StreamType::Unused;
    return usable ? recording : nullptr;
}

FrameHeader Linked(FrameHeader header, const Index& index) {
    header.SetPreviousLength(index.entries.empty() ? kNoPreviousFrame : index.entries.back().length);
    return header;
}

/// Cuts both files back to the frames that are whole.
Result RollBack(Recording& recording) {
    recording.indexFile.Truncate(FrameEntryOffset(recording.index.entries.size()));
    recording.data.Truncate(recording.writing->dataEnd);
    return recording.writing->firstFailure = Result::WriteFailed;
}

Result AppendEntry(Recording& recording, const FrameHeader& header, std::uint32_t length, std::uint64_t offset) {
    Index& index = recording.index;
    const auto frame = static_cast<std::uint32_t>(index.entries.size());
    const auto entry = index.EntryFor(header, length, static_cast<std::uint32_t>(offset / kFrameAlignment));
    if (!recording.indexFile.WriteAt(FrameEntryOffset(frame), {EncodeEntry(entry)})) return RollBack(recording);
    if (entry.previous != kNoFrame) {
        _PSFILE_INDEX_ENTRY previous = index.entries[entry.previous];
        previous.next = frame;
        if (!recording.indexFile.WriteAt(FrameEntryOffset(entry.previous), {EncodeEntry(previous)})) {
            return RollBack(recording);
        }
        index.entries[entry.previous] = previous;
    }
    index.Append(entry, Index::Latest::LastWritten);
    return Result::Ok;
}

bool IsFrameOffset(std::uint64_t offset) {
    return offset % kFrameAlignment == 0 && offset / kFrameAlignment <= UINT32_MAX;
}

// The data goes first, so that the index of a writer that is killed lists whole frames only.
Result AppendFrame(_PSFILE& file, const FrameHeader& header, std::initializer_list<ByteSpan> parts) {
    std::uint64_t length = 0;
    for (const ByteSpan part : parts) length += part.size();
    Recording* recording = WriterOf(file, header.Stream());
    if (!recording || !header.HasStartCode() || !IsFrameLength(length) || header.Length() != length) {
        return Result::BadArgument;
    }
    const std::uint64_t start = recording->writing->dataEnd;
    if (!IsFrameOffset(start - recording->dataBase)) return Result::BadArgument;

    if (!recording->data.WriteAt(start, parts)) return RollBack(*recording);
    const Result result = AppendEntry(*recording, header, header.Length(), start - recording->dataBase);
    if (result != Result::Ok) return result;
    recording->writing->dataEnd += length;
    if ((start + length) / kWriteBackStep != start / kWriteBackStep) recording->data.StartWriteBack();
    return Result::Ok;
}

Result WriteWholeFrame(_PSFILE& file, const Recording& recording, const _PSFILE_PACKET& packet) {
    if (packet.length < kFrameHeaderSize || packet.length > packet.frameBuffer.size()) return Result::BadArgument;
    const ByteSpan frame = packet.frameBuffer.first(packet.length);
    const _PSFILE_STREAM_ENTRY& stream = recording.index.streams[packet.stream];
    FrameHeader header = Linked(FrameHeader(frame), recording.index);
    header.Relabel(recording.map.streams[packet.stream].id, packet.flags, stream.streamTag, stream.channel);
    return AppendFrame(file, header,
                       {header.Bytes(), frame.subspan(kFrameHeaderSize), ByteSpan(kZeros).first(header.Padding())});
}

Result WriteFromPayload(_PSFILE& file, const Recording& recording, const _PSFILE_PACKET& packet) {
    constexpr std::uint8_t kTagFromPackets = 0x80;
    const std::uint8_t fileTag = recording.map.info->shortInfo[0];
    const auto built = FrameHeader::For(packet, recording.map.streams[packet.stream].id,
                                        (fileTag & kTagFromPackets) != 0 ? packet.streamTag : fileTag);
    if (!built) return Result::BadArgument;
    const FrameHeader header = Linked(*built, recording.index);
    return AppendFrame(file, header,
                       {header.Bytes(), FrameHeader::EncodeItems(packet.items), packet.payload,
                        ByteSpan(kZeros).first(header.Padding())});
}

// The header goes last: until it is there, a reader rebuilds all of this from the frame entries.
bool Finish(Recording& recording) {
    const Recording::Writing& writing = *recording.writing;
    recording.index.FinishRanges();
    const auto ranges = EncodeRanges(recording.index.ranges);
    const std::uint64_t entriesEnd = FrameEntryOffset(recording.index.entries.size());

    const bool dataSafe = (!writing.preallocated || recording.data.Truncate(writing.dataEnd)) && recording.data.Sync();
    if (!recording.indexFile.WriteAt(entriesEnd, {ranges})) {
        recording.indexFile.Truncate(entriesEnd);
        return false;
    }
    return (!writing.preallocated || recording.indexFile.Truncate(entriesEnd + ranges.size())) &&
           recording.indexFile.WriteAt(0, {EncodeIndexHead(recording.index)}) && recording.indexFile.Sync() &&
           (writing.path.empty() || KORVELPI::SyncDirectoryOf(writing.path)) && dataSafe;
}

int ChangeMode(const _PSFILE& file, DiskFile Recording::*which, mode_t mode) {
    if (!file.recording) return EBADF;
    return ::fchmod((*file.recording.*which).Descriptor(), mode) == 0 ? 0 : errno;
}

}  // namespace

_PSFILE::_PSFILE() = default;

_PSFILE::~_PSFILE() {
    psfile_close(*this);
}

Result psfile_create(_PSFILE& file, const std::string& path, const _PSFILE_INFO& info,
                     std::span<const _PSFILE_STREAM_DESC> streams, std::int64_t expectedSize) {
    psfile_close(file);
    // Asked before the files are opened, which empties them.
    if (!IsAcceptable(info, streams)) return Result::BadArgument;
    DiskFile data = DiskFile::Create(path);
    DiskFile index = data ? DiskFile::Create(IndexPathOf(path)) : DiskFile();
    const Result result = Start(file, std::move(data), std::move(index), info, streams);
    if (result != Result::Ok) return result;
    file.recording->writing->path = path;
    if (expectedSize > 0) Preallocate(*file.recording, expectedSize);
    return Result::Ok;
}

Result psfile_create_fd(_PSFILE& file, int dataFd, std::FILE* index, const _PSFILE_INFO& info,
                        std::span<const _PSFILE_STREAM_DESC> streams) {
    psfile_close(file);
    return Start(file, DiskFile(dataFd), DiskFile::Adopt(index), info, streams);
}

Result psfile_write_packet(_PSFILE& file, const _PSFILE_PACKET& packet) {
    const Recording* recording = WriterOf(file, packet.stream);
    if (!recording) return Result::BadArgument;
    const bool whole = !packet.frameBuffer.empty() && packet.length != 0;
    return whole ? WriteWholeFrame(file, *recording, packet) : WriteFromPayload(file, *recording, packet);
}

Result psfile_write_raw_frame(_PSFILE& file, ByteSpan frame) {
    return AppendFrame(file, FrameHeader(frame), {frame});
}

Result psfile_append_index_entry(_PSFILE& file, std::span<std::uint8_t, 32> header, std::uint32_t length,
                                 std::optional<std::uint64_t> offset) {
    Recording* recording = WriterOf(file, FrameHeader(header).Stream());
    if (!recording || !IsFrameLength(length)) return Result::BadArgument;
    std::uint64_t& dataEnd = recording->writing->dataEnd;
    const std::uint64_t start = offset.value_or(dataEnd - recording->dataBase);
    if (!IsFrameOffset(start)) return Result::BadArgument;

    const FrameHeader linked = Linked(FrameHeader(header), recording->index);
    const Result result = AppendEntry(*recording, linked, length, start);
    if (result != Result::Ok) return result;
    std::ranges::copy(linked.Bytes(), header.begin());
    dataEnd = std::max(dataEnd, recording->dataBase + start + length);
    return Result::Ok;
}

Result psfile_close(_PSFILE& file) {
    const std::unique_ptr<Recording> recording = std::move(file.recording);
    if (!recording || !recording->writing) return Result::Ok;
    return Finish(*recording) ? recording->writing->firstFailure : Result::WriteFailed;
}

int psfile_chmod_data(_PSFILE& file, mode_t mode) {
    return ChangeMode(file, &Recording::data, mode);
}

int psfile_chmod_index(_PSFILE& file, mode_t mode) {
    return ChangeMode(file, &Recording::indexFile, mode);
}

std::uint64_t psfile_get_total_size(const _PSFILE& file) {
    if (!file.recording) return 0;
    const Recording& recording = *file.recording;
    const std::size_t unwritten = recording.writing ? EncodeRanges(recording.index.ranges).size() : 0;
    return recording.data.Size() + recording.indexFile.Size() + unwritten;
}
