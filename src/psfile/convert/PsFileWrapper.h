/*
 * Forwards the IPSFile calls for one handle to the psfile functions and hands back their results
 * unchanged. The wrapper adds no lock, check or state of its own, so any order of opening,
 * reading, writing and closing that those functions need is the caller's to keep. The queries
 * about open state and ranges are the exception: they look into the handle's recording themselves
 * and are defined in the source file, which includes the recording's header.
 */
#pragma once

#include "psfile/convert/IPSFile.h"

/// IPSFile over a handle that stays its creator's.
class psfilewrapper : public IPSFile {
public:
    // Stores a reference, so the handle must outlive the wrapper. Destroying the wrapper closes
    // nothing; a recording still open then stays open in the handle.
    explicit psfilewrapper(_PSFILE& file) : file_(file) {}

    Result Open(const std::string& path) override { return psfile_open(file_, path); }
    Result OpenEx(const std::string& path, std::uint64_t dataOffset, std::uint64_t indexOffset) override {
        return psfile_open_ex(file_, path, dataOffset, indexOffset);
    }
    Result OpenFd(int dataFd, std::FILE* index, std::uint64_t dataOffset, std::uint64_t indexOffset) override {
        return psfile_open_fd(file_, dataFd, index, dataOffset, indexOffset);
    }
    Result Create(const std::string& path, const _PSFILE_INFO& info, StreamTable streams,
                  std::int64_t expectedSize) override {
        return psfile_create(file_, path, info, streams, expectedSize);
    }
    // Takes no expected size, unlike Create.
    Result CreateFd(int dataFd, std::FILE* index, const _PSFILE_INFO& info, StreamTable streams) override {
        return psfile_create_fd(file_, dataFd, index, info, streams);
    }
    Result Close() override { return psfile_close(file_); }
    // The two chmod calls give a plain int, not a Result.
    int ChmodData(mode_t mode) override { return psfile_chmod_data(file_, mode); }
    int ChmodIndex(mode_t mode) override { return psfile_chmod_index(file_, mode); }

    Result WriteRawFrame(KORVELPI::ByteSpan frame) override { return psfile_write_raw_frame(file_, frame); }
    Result WritePacket(const _PSFILE_PACKET& packet) override { return psfile_write_packet(file_, packet); }
    // The header span has a fixed extent and mutable bytes, so the caller must supply exactly 32
    // writable bytes, not a constant array.
    Result AppendIndexEntry(std::span<std::uint8_t, 32> header, std::uint32_t length,
                            std::optional<std::uint64_t> offset) override {
        return psfile_append_index_entry(file_, header, length, offset);
    }

    Result ReadPacket(_PSFILE_PACKET& packet) override { return psfile_read_packet(file_, packet); }
    Result ReadNextPacket(_PSFILE_PACKET& packet, Streams streams) override {
        return psfile_read_next_packet(file_, packet, streams);
    }
    Result SeekFrame(std::uint64_t frame) override { return psfile_seek_frame(file_, frame); }
    Result Rewind() override { return psfile_rewind(file_); }

    // Constness stops at the reference: the const methods from here on still pass on a mutable
    // handle, so const is no promise that the handle stays unchanged.
    std::optional<std::uint64_t> GetFrameOffset(std::uint64_t frame) const override {
        return psfile_get_frame_offset(file_, frame);
    }
    std::uint64_t FindSyncFrame(std::int64_t utcSeconds) const override {
        return psfile_find_sync_frame(file_, utcSeconds);
    }
    std::uint64_t GetReadPosition(Streams streams) const override { return psfile_get_read_position(file_, streams); }
    std::uint64_t GetFrameCount(std::uint16_t stream) const override { return psfile_get_frame_count(file_, stream); }
    std::uint64_t CountFrames(Streams streams) const override { return psfile_count_frames(file_, streams); }
    Result GetFileInfo(_PSFILE_INFO& info) const override { return psfile_get_file_info(file_, info); }
    Result GetStreamInfo(std::uint16_t stream, _PSFILE_STREAM_DESC& description) const override {
        return psfile_get_stream_info(file_, stream, description);
    }
    Result GetTimeRange(std::uint16_t stream, _PSFILE_PACKET& first, _PSFILE_PACKET& last) const override {
        return psfile_get_time_range(file_, stream, first, last);
    }
    Result ReadRange(std::uint64_t number, _PSFILE_RANGE_INFO& range) const override {
        return psfile_read_range(file_, number, range);
    }
    std::uint64_t GetTotalSize() const override { return psfile_get_total_size(file_); }

    bool IsOpen() const override;
    bool IsWriting() const override;
    bool HasRangeRecords() const override;
    // Gives 0 both without an index file and with an index that has no ranges; HasRangeRecords
    // tells the two apart.
    std::size_t GetRangeCount() const override;
    std::size_t GetRangeCountWithOpen() const override;

private:
    // Being a reference, it is bound once, which also rules out assigning one wrapper to another.
    _PSFILE& file_;
};
