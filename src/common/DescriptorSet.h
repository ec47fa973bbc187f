#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace KORVELPI {

/// The descriptors of one network pass: owners fill it, the loop waits once, owners ask what is ready.
/// Unlike fd_set it takes descriptors of any value. Every operation but Clear and Wait costs constant time.
///
/// Readiness is a hint: a number may have been closed and reused since the wait, so sockets must be non-blocking.
class DescriptorSet {
public:
    void Clear();
    /// Negative descriptors are ignored.
    void WatchRead(int fd) { Watch(fd, POLLIN); }
    void WatchWrite(int fd) { Watch(fd, POLLOUT); }
    bool Empty() const { return watched_.empty(); }

    /// The number of ready descriptors, or -1 with errno set.
    int Wait(std::chrono::milliseconds timeout);

    /// An error or a hang-up counts as ready in each direction watched, so that the next call reports it.
    bool IsReadable(int fd) const { return IsReady(fd, POLLIN); }
    bool IsWritable(int fd) const { return IsReady(fd, POLLOUT); }

private:
    void Watch(int fd, short events);
    bool IsReady(int fd, short events) const;

    std::vector<pollfd> watched_;
    std::vector<std::uint32_t> positions_;  ///< By descriptor: 1 + its index in watched_, or 0.
};

}  // namespace KORVELPI
