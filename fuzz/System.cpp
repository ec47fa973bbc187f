/// What the linker puts in the place of the driver's system calls: see CMakeLists.txt.
#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <map>

#include "fuzz/Network.h"

namespace {

std::map<int, std::size_t> rtspPositions;  ///< By descriptor.

}  // namespace

extern "C" {

int __real_getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** result);

// Every name is a number at once, so no look-up is started.
int __wrap_getaddrinfo(const char*, const char* service, const addrinfo* hints, addrinfo** result) {
    return __real_getaddrinfo("127.0.0.1", service, hints, result);
}

// No datagrams; for a stream, a descriptor that is always ready in both directions.
int __wrap_socket(int, int type, int) {
    errno = EPROTONOSUPPORT;
    if ((type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC)) != SOCK_STREAM) return -1;
    const int descriptor = ::eventfd(1, EFD_CLOEXEC);
    rtspPositions[descriptor] = 0;
    fuzz::Network::Current().NoteActivity();
    return descriptor;
}

int __wrap_connect(int, const sockaddr*, socklen_t) {
    return 0;
}

ssize_t __wrap_send(int, const void*, std::size_t size, int) {
    return static_cast<ssize_t>(size);
}

ssize_t __wrap_recv(int descriptor, void* buffer, std::size_t size, int) {
    const fuzz::Step* step = fuzz::Network::Current().NextRtsp(rtspPositions[descriptor]);
    errno = EAGAIN;
    return step ? static_cast<ssize_t>(step->Text().copy(static_cast<char*>(buffer), size)) : -1;
}

// Waiting for the disk would take most of the time.
int __wrap_fsync(int) {
    return 0;
}

int __wrap_fdatasync(int) {
    return 0;
}
}
