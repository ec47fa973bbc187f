#include "psfile/DiskFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "psfile/Records.h"

namespace psfile {
namespace {

struct stat StatusOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) status = {};
    return status;
}

/// Repeats pread or pwrite until all the bytes have moved.
template <typename Span, typename Call>
bool MoveAll(Call call, int fd, std::uint64_t offset, Span bytes) {
    while (!bytes.empty()) {
        const ssize_t moved = call(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return false;
        offset += static_cast<std::uint64_t>(moved);
        bytes = bytes.subspan(static_cast<std::size_t>(moved));
    }
    return true;
}

}  // namespace

DiskFile DiskFile::Adopt(std::FILE* stream) {
    if (!stream) return {};
    DiskFile file(::fcntl(::fileno(stream), F_DUPFD_CLOEXEC, 0));
    std::fclose(stream);
    return file;
}

DiskFile DiskFile::Create(const std::string& path) {
    return DiskFile(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
}

DiskFile DiskFile::Open(const std::string& path) {
    return DiskFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

std::uint64_t DiskFile::Size() const {
    return static_cast<std::uint64_t>(StatusOf(fd_.Get()).st_size);
}

std::int64_t DiskFile::ChangeSeconds() const {
    return StatusOf(fd_.Get()).st_ctime;
}

bool DiskFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    return MoveAll(::pread, fd_.Get(), offset, buffer);
}

std::vector<std::uint8_t> DiskFile::ReadUpTo(std::uint64_t offset, std::uint64_t limit) const {
    const std::uint64_t size = Size();
    std::vector<std::uint8_t> bytes(std::min(size - std::min(offset, size), limit));
    if (!ReadAt(offset, bytes)) bytes.clear();
    return bytes;
}

bool DiskFile::WriteAt(std::uint64_t offset, std::initializer_list<KORVELPI::ByteSpan> parts) {
    for (const KORVELPI::ByteSpan part : parts) {
        if (!MoveAll(::pwrite, fd_.Get(), offset, part)) return false;
        offset += part.size();
    }
    return true;
}

bool DiskFile::Truncate(std::uint64_t size) {
    return ::ftruncate(fd_.Get(), static_cast<off_t>(size)) == 0;
}

void DiskFile::StartWriteBack() {
    ::sync_file_range(fd_.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool DiskFile::Sync() {
    return ::fdatasync(fd_.Get()) == 0;
}

}  // namespace psfile
