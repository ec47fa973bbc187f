#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/ByteReader.h"
#include "common/UniqueFd.h"

namespace psfile {

/// One of a recording's two files, read and written by position and without a buffer.
class DiskFile {
public:
    DiskFile() = default;
    explicit DiskFile(int fd) : fd_(fd) {}
    /// Closes the stream, which may be null, and goes on with its file.
    static DiskFile Adopt(std::FILE* stream);
    static DiskFile Create(const std::string& path);
    static DiskFile Open(const std::string& path);

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int Descriptor() const { return fd_.Get(); }

    /// Each is 0 when it cannot be had.
    std::uint64_t Size() const;
    std::int64_t ChangeSeconds() const;

    /// False when the buffer could not be filled.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
    /// What the file holds from there on, at most `limit` bytes; nothing after an error.
    std::vector<std::uint8_t> ReadUpTo(std::uint64_t offset, std::uint64_t limit) const;
    bool WriteAt(std::uint64_t offset, std::initializer_list<KORVELPI::ByteSpan> parts);
    bool Truncate(std::uint64_t size);
    /// Has the kernel start writing without waiting for it, so that Sync finds little left to do.
    void StartWriteBack();
    bool Sync();

private:
    KORVELPI::UniqueFd fd_;
};

}  // namespace psfile
