/// Writes and reads the host's recordings: a program-stream data file and its index, "<name>i".
/// Failures are results; nothing is logged. A handle belongs to one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "common/Clock.h"
#include "psfile/Records.h"

namespace psfile {
struct Recording;
}

/// One recording, open for writing or for reading, or none. Its destructor closes it, but cannot report a failure.
struct _PSFILE {
    _PSFILE();
    ~_PSFILE();

    std::unique_ptr<psfile::Recording> recording;
};

/// `streams` describes all 32 streams. An `expectedSize` above 0 has that much disk space allocated in advance.
[[nodiscard]] psfile::Result psfile_create(_PSFILE& file, const std::string& path, const _PSFILE_INFO& info,
                                           std::span<const _PSFILE_STREAM_DESC> streams, std::int64_t expectedSize = 0);
/// Takes over both files, whatever the result.
[[nodiscard]] psfile::Result psfile_create_fd(_PSFILE& file, int dataFd, std::FILE* index, const _PSFILE_INFO& info,
                                              std::span<const _PSFILE_STREAM_DESC> streams);

/// A frame that cannot be written leaves no trace in either file.
[[nodiscard]] psfile::Result psfile_write_packet(_PSFILE& file, const _PSFILE_PACKET& packet);
/// Appends a whole frame, padding included, unchanged.
[[nodiscard]] psfile::Result psfile_write_raw_frame(_PSFILE& file, KORVELPI::ByteSpan frame);
/// Indexes a frame that the caller writes itself, at `offset` from the first frame or else at the current end.
/// Corrects the length of the previous frame in `header`.
[[nodiscard]] psfile::Result psfile_append_index_entry(_PSFILE& file, std::span<std::uint8_t, 32> header,
                                                       std::uint32_t length, std::optional<std::uint64_t> offset);

/// Finishes the index and forces both files to disk. Also fails when an earlier frame could not be written.
psfile::Result psfile_close(_PSFILE& file);

/// Each returns 0 or errno.
int psfile_chmod_data(_PSFILE& file, mode_t mode);
int psfile_chmod_index(_PSFILE& file, mode_t mode);
/// Both files, with the range records finished so far.
std::uint64_t psfile_get_total_size(const _PSFILE& file);

/// An index that was never finished is rebuilt in memory; without an index the data file is scanned.
[[nodiscard]] psfile::Result psfile_open(_PSFILE& file, const std::string& path);
/// With an `indexOffset` other than 0, both lie inside the one file.
[[nodiscard]] psfile::Result psfile_open_ex(_PSFILE& file, const std::string& path, std::uint64_t dataOffset,
                                            std::uint64_t indexOffset);
/// Takes over both files, whatever the result. `index` may be null.
[[nodiscard]] psfile::Result psfile_open_fd(_PSFILE& file, int dataFd, std::FILE* index, std::uint64_t dataOffset,
                                            std::uint64_t indexOffset);

/// Reads frame `packet.frameNumber` of `packet.stream`.
[[nodiscard]] psfile::Result psfile_read_packet(_PSFILE& file, _PSFILE_PACKET& packet);
/// Reads frame `packet.frameNumber` of those 1 to 31 streams, merged in file order. The packet comes back with the
/// frame's stream and its number in that stream.
[[nodiscard]] psfile::Result psfile_read_next_packet(_PSFILE& file, _PSFILE_PACKET& packet,
                                                     std::span<const std::uint16_t> streams);
/// The merged number of the last frame of those streams that a merged read has reached.
std::uint64_t psfile_get_read_position(const _PSFILE& file, std::span<const std::uint16_t> streams);
psfile::Result psfile_rewind(_PSFILE& file);

std::uint64_t psfile_get_frame_count(const _PSFILE& file, std::uint16_t stream);
std::uint64_t psfile_count_frames(const _PSFILE& file, std::span<const std::uint16_t> streams);
std::optional<std::uint64_t> psfile_get_frame_offset(const _PSFILE& file, std::uint64_t frame);
/// Positions the data file's descriptor at a frame, and checks that one starts there.
[[nodiscard]] psfile::Result psfile_seek_frame(_PSFILE& file, std::uint64_t frame);
/// Where decoding must start to show that second; the frame count when the file ends before it.
std::uint64_t psfile_find_sync_frame(const _PSFILE& file, std::int64_t utcSeconds);

[[nodiscard]] psfile::Result psfile_get_time_range(const _PSFILE& file, std::uint16_t stream, _PSFILE_PACKET& first,
                                                   _PSFILE_PACKET& last);
[[nodiscard]] psfile::Result psfile_get_file_info(const _PSFILE& file, _PSFILE_INFO& info);
[[nodiscard]] psfile::Result psfile_get_stream_info(const _PSFILE& file, std::uint16_t stream,
                                                    _PSFILE_STREAM_DESC& description);
[[nodiscard]] psfile::Result psfile_read_range(const _PSFILE& file, std::uint64_t number, _PSFILE_RANGE_INFO& range);

void psfile_packet_set_time(_PSFILE_PACKET& packet, KORVELPI::WallTime time);
std::int64_t psfile_packet_utc_seconds(const _PSFILE_PACKET& packet);
/// Since 1970; with 1000 units a second, in milliseconds.
std::int64_t psfile_packet_time(const _PSFILE_PACKET& packet, std::int64_t unitsPerSecond);
