/*
 * Ties a descriptor to a single owner: a move empties the source, and the destructor closes what
 * is still held.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace KORVELPI {

/// Owns a file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // Release empties the source before Reset closes anything, so moving an object onto itself
        // keeps its descriptor open.
        Reset(other.Release());
        return *this;
    }
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // From here on the caller has to close the descriptor.
    int Release() { return std::exchange(fd_, kNone); }
    void Reset(int fd = kNone) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    static constexpr int kNone = -1;
    int fd_ = kNone;
};

}  // namespace KORVELPI
