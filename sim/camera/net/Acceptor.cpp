/*
 * Runs a thread that accepts connections until the destructor shuts the listening socket down. The
 * callback runs on that same thread, so the next connection is accepted only once it returns.
 */
#include "camera/net/Acceptor.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace sim {
namespace {

constexpr std::chrono::milliseconds kPauseAfterError{10};

void AcceptUntilShutdown(int listener, const std::function<void(Socket)>& onConnection) {
    for (;;) {
        if (Socket client{accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)}) {
            onConnection(std::move(client));
        } else if (errno == EINVAL) {
            // On Linux, accept4 fails like this once the socket is shut down.
            return;
        } else {
            // Other errors, such as a lack of descriptors, may pass, and the pause keeps the
            // retries from using up a processor.
            std::this_thread::sleep_for(kPauseAfterError);
        }
    }
}

}  // namespace

Acceptor::Acceptor(const ReservedPort& port, std::function<void(Socket)> onConnection)
    : listener_(port.Listen()), thread_(AcceptUntilShutdown, listener_.Get(), std::move(onConnection)) {}

Acceptor::~Acceptor() {
    // Wakes the thread from accept4. The descriptor itself is closed only after the join, so the
    // thread cannot meet its number in another use.
    shutdown(listener_.Get(), SHUT_RDWR);
    thread_.join();
}

}  // namespace sim
