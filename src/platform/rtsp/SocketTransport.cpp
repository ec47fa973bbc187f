/*
 * Runs one non-blocking TCP connection to the host of a stream URI, driven from outside: FdSet
 * names what to wait for and Perform acts on it. Connect only starts the name lookup; later
 * Perform calls try the addresses in turn until one connects or none is left. Outgoing bytes all
 * pass through unsent_, which Flush drains as far as the kernel takes them, while Receive hands
 * incoming bytes to the listener. A failed or lost connection is cleaned up by ResetTransport
 * before the listener hears of it, because the callback may itself reset the transport.
 */
#include "platform/rtsp/SocketTransport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <array>
#include <cerrno>

#include "common/Files.h"
#include "platform/rtsp/Interleaving.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr std::size_t kReadSize = 64 << 10;
constexpr int kMaxReadsPerPass = 4;
/// How long an address is tried while the name has others. The owner's time-out bounds the last.
constexpr std::chrono::seconds kAddressPatience{3};

// Neither case ends the connection, so Flush keeps its bytes and Receive returns until a later
// pass.
bool WouldBlock() {
    return errno == EAGAIN || errno == EINTR;
}

}  // namespace

// peer_ is already filled while an address is merely being tried, hence the check of the state.
const SocketAddress* StreamsockTransport::GetPeerAddress() const {
    return state_ == EConnectionStatus::Ready ? &peer_ : nullptr;
}

void StreamsockTransport::Connect(ITransportListener& listener) {
    ResetTransport();
    listener_ = &listener;
    resolver_ = std::make_unique<Resolver>(uri_.host);
    nextAddress_ = 0;
    state_ = EConnectionStatus::Connecting;
}

// Leaves listener_ set, as FailToConnect and Receive still report to it afterwards.
void StreamsockTransport::ResetTransport() {
    if (state_ == EConnectionStatus::Ready) {
        Flush();
        // Closing on unread data resets the connection, and the camera might then never read our last request.
        ::shutdown(socket_.Get(), SHUT_WR);
        std::array<std::uint8_t, kReadSize> discarded;
        for (int i = 0; i < kMaxReadsPerPass; ++i) {
            if (::recv(socket_.Get(), discarded.data(), discarded.size(), 0) <= 0) break;
        }
    }
    socket_.Reset();
    resolver_.reset();
    unsent_.clear();
    state_ = EConnectionStatus::Idle;
}

bool StreamsockTransport::SendRequest(std::string_view text) {
    return Send({}, text, kRequestBacklogLimit);
}

bool StreamsockTransport::SendInterleaved(std::uint8_t channel, ByteSpan packet) {
    return Send(AsText(InterleavedHeader(channel, packet.size())), AsText(packet), kMediaBacklogLimit);
}

bool StreamsockTransport::Send(std::string_view head, std::string_view body, std::size_t backlogLimit) {
    // The limit is compared before appending, so one message may push the backlog past it: with
    // 65,536 bytes waiting, media is still taken; with 65,537 it is refused while requests still
    // pass. True means queued, not delivered.
    if (state_ != EConnectionStatus::Ready || unsent_.size() > backlogLimit) return false;
    unsent_.append(head).append(body);
    Flush();
    return true;
}

void StreamsockTransport::Flush() {
    if (unsent_.empty()) return;
    const ssize_t sent = ::send(socket_.Get(), unsent_.data(), unsent_.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
        unsent_.erase(0, static_cast<std::size_t>(sent));
    } else if (!WouldBlock()) {
        unsent_.clear();  // The next read reports the end.
    }
}

void StreamsockTransport::FdSet(DescriptorSet& descriptors) const {
    if (state_ == EConnectionStatus::Ready) descriptors.WatchRead(socket_.Get());
    if (state_ == EConnectionStatus::Connecting || !unsent_.empty()) descriptors.WatchWrite(socket_.Get());
}

void StreamsockTransport::Perform(const DescriptorSet& descriptors) {
    if (state_ == EConnectionStatus::Connecting) return ContinueConnecting(descriptors);
    if (state_ != EConnectionStatus::Ready) return;
    if (!unsent_.empty() && descriptors.IsWritable(socket_.Get())) Flush();
    if (descriptors.IsReadable(socket_.Get())) Receive();
}

void StreamsockTransport::ContinueConnecting(const DescriptorSet& descriptors) {
    if (!socket_) {
        if (!uri_.PortNumber()) return FailToConnect(EINVAL, "invalid port");
        if (!resolver_->Done()) return;
        if (resolver_->Addresses().empty()) return FailToConnect(EHOSTUNREACH, resolver_->ErrorText());
        return ConnectToNextAddress(0);
    }
    if (descriptors.IsWritable(socket_.Get())) {
        // Readiness is only a hint; a second connect tells how the first one stands.
        if (::connect(socket_.Get(), peer_.Get(), peer_.size) == 0 || errno == EISCONN) {
            resolver_.reset();
            state_ = EConnectionStatus::Ready;
            return listener_->OnStatus(state_, EConnectionErrorCode::None);
        }
        // EALREADY means that the attempt is still under way; any other error is final for this
        // address.
        if (errno != EALREADY) return ConnectToNextAddress(errno);
    }
    // nextAddress_ already points past the address being tried. With two addresses, the first
    // gives way after three seconds (1 < 2), but the second is left to go on (2 < 2 fails).
    if (nextAddress_ < resolver_->Addresses().size() && Clock::Steady() - attemptStarted_ > kAddressPatience) {
        ConnectToNextAddress(ETIMEDOUT);
    }
}

void StreamsockTransport::ConnectToNextAddress(int lastError) {
    const std::uint16_t port = uri_.PortNumber().value_or(0);
    while (nextAddress_ < resolver_->Addresses().size()) {
        peer_ = resolver_->Addresses()[nextAddress_++].WithPort(port != 0 ? port : kDefaultRtspPort);
        // Replacing the descriptor also drops the socket of the attempt before.
        socket_.Reset(::socket(peer_.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (socket_ && (::connect(socket_.Get(), peer_.Get(), peer_.size) == 0 || errno == EINPROGRESS)) {
            const int on = 1;
            ::setsockopt(socket_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            attemptStarted_ = Clock::Steady();
            return;
        }
        lastError = errno;
    }
    FailToConnect(lastError, ErrorText(lastError));
}

void StreamsockTransport::FailToConnect(int error, const std::string& text) {
    // Built before the reset, which destroys the resolver that the text may belong to.
    const std::string message = "Cannot connect to " + uri_.host + ": " + text;
    ResetTransport();
    listener_->OnConnectFailed(-error, message);
}

void StreamsockTransport::Receive() {
    // On the stack, so that all streams share one buffer that stays in the cache.
    std::array<std::uint8_t, kReadSize> buffer;
    // The state is checked on every turn because OnBytes may reset the transport. Four full reads,
    // 256 KiB, end the pass even if more is waiting.
    for (int i = 0; i < kMaxReadsPerPass && state_ == EConnectionStatus::Ready; ++i) {
        const ssize_t received = ::recv(socket_.Get(), buffer.data(), buffer.size(), 0);
        if (received < 0 && WouldBlock()) return;
        if (received <= 0) {
            ResetTransport();
            // ResetTransport leaves the state at Idle, so Lost has to be set after it.
            state_ = EConnectionStatus::Lost;
            return listener_->OnStatus(state_, EConnectionErrorCode::Closed);
        }
        const auto size = static_cast<std::size_t>(received);
        listener_->OnBytes({buffer.data(), size});
        // A short read means that the socket was drained, which saves a further call just to learn
        // that.
        if (size < buffer.size()) return;
    }
}

}  // namespace transport
