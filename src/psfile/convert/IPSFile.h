/*
 * Abstract form of a recording, through which the converter and FrameQueues write without knowing
 * what lies behind it. For an import the converter calls Create, then WritePacket for each frame,
 * then Close; after a failed Create it calls neither of the others.
 */
#pragma once

#include "psfile/PsFile.h"

/// A recording as an object, so that a caller of the converter can put its own in its place. The operations are
/// those of psfile/PsFile.h.
class IPSFile {
public:
    using Result = psfile::Result;
    using Streams = std::span<const std::uint16_t>;
    using StreamTable = std::span<const _PSFILE_STREAM_DESC>;

    // ConvertInto keeps the caller's object as a pointer to this class and deletes it through
    // that.
    virtual ~IPSFile() = default;

    virtual Result Open(const std::string& path) = 0;
    virtual Result OpenEx(const std::string& path, std::uint64_t dataOffset, std::uint64_t indexOffset) = 0;
    virtual Result OpenFd(int dataFd, std::FILE* index, std::uint64_t dataOffset, std::uint64_t indexOffset) = 0;
    // The converter passes a default `info`, exactly psfile::kStreamCount descriptions and an
    // expected size of 0, so an implementation must accept these.
    virtual Result Create(const std::string& path, const _PSFILE_INFO& info, StreamTable streams,
                          std::int64_t expectedSize) = 0;
    virtual Result CreateFd(int dataFd, std::FILE* index, const _PSFILE_INFO& info, StreamTable streams) = 0;
    // The converter also calls this after a copy that failed or was cancelled, and a failure here
    // can replace the result of the conversion.
    virtual Result Close() = 0;
    virtual int ChmodData(mode_t mode) = 0;
    virtual int ChmodIndex(mode_t mode) = 0;

    virtual Result WriteRawFrame(KORVELPI::ByteSpan frame) = 0;
    // An implementation must not keep a view of the payload after the call: FrameQueues frees its
    // copies when a flush ends.
    virtual Result WritePacket(const _PSFILE_PACKET& packet) = 0;
    virtual Result AppendIndexEntry(std::span<std::uint8_t, 32> header, std::uint32_t length,
                                    std::optional<std::uint64_t> offset) = 0;

    virtual Result ReadPacket(_PSFILE_PACKET& packet) = 0;
    // `streams` is only a view, so the caller's array must live through the call.
    virtual Result ReadNextPacket(_PSFILE_PACKET& packet, Streams streams) = 0;
    virtual Result SeekFrame(std::uint64_t frame) = 0;
    virtual Result Rewind() = 0;

    virtual std::optional<std::uint64_t> GetFrameOffset(std::uint64_t frame) const = 0;
    virtual std::uint64_t FindSyncFrame(std::int64_t utcSeconds) const = 0;
    virtual std::uint64_t GetReadPosition(Streams streams) const = 0;
    virtual std::uint64_t GetFrameCount(std::uint16_t stream) const = 0;
    virtual std::uint64_t CountFrames(Streams streams) const = 0;
    virtual Result GetFileInfo(_PSFILE_INFO& info) const = 0;
    virtual Result GetStreamInfo(std::uint16_t stream, _PSFILE_STREAM_DESC& description) const = 0;
    virtual Result GetTimeRange(std::uint16_t stream, _PSFILE_PACKET& first, _PSFILE_PACKET& last) const = 0;
    virtual Result ReadRange(std::uint64_t number, _PSFILE_RANGE_INFO& range) const = 0;
    virtual std::uint64_t GetTotalSize() const = 0;

    virtual bool IsOpen() const = 0;
    virtual bool IsWriting() const = 0;
    /// False for a data file without its index.
    virtual bool HasRangeRecords() const = 0;
    /// The ranges that have ended.
    virtual std::size_t GetRangeCount() const = 0;
    virtual std::size_t GetRangeCountWithOpen() const = 0;
};
