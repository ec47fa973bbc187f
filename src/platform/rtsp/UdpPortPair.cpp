/*
 * Opens two UDP sockets on neighbouring local ports for one track and moves packets between them
 * and the camera. Open builds the pair from two UdpPort objects and reads a port of 0 as a failed
 * bind. Receive collects packets in batches into one stack buffer and passes on those from the
 * camera's host.
 */
#include "platform/rtsp/UdpPortPair.h"

#include <array>

namespace transport {

using namespace KORVELPI;

namespace {

constexpr int kMaxBindAttempts = 32;
/// A key frame arrives as one burst. The kernel grants what its own limit allows.
constexpr int kReceiveBufferSize = 4 << 20;
constexpr std::size_t kReadSize = 64 << 10;
constexpr unsigned kBatchSize = 16;
constexpr int kMaxBatchesPerPass = 16;

}  // namespace

// The camera's port starts at 0, and until it is set Send drops its packets. An early return here
// leaves port_ unassigned, which is how a failure shows.
UdpPort::UdpPort(const SocketAddress& camera, std::uint16_t port)
    : camera_(camera.WithPort(0)), socket_(::socket(camera.Family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    SocketAddress local{.size = camera.size};
    local.storage.ss_family = camera.storage.ss_family;
    local = local.WithPort(port);
    if (!socket_ || ::bind(socket_.Get(), local.Get(), local.size) != 0) return;
    ::setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBufferSize, sizeof kReceiveBufferSize);
    // When port 0 was asked for, the kernel picked one, and this call tells which.
    if (::getsockname(socket_.Get(), local.Get(), &local.size) == 0) port_ = local.Port();
}

void UdpPort::Receive(const PacketHandler& handler) {
    std::array<std::uint8_t, kReadSize> buffer;
    std::array<SocketAddress, kBatchSize> senders;
    std::array<iovec, kBatchSize> slices;
    std::array<mmsghdr, kBatchSize> messages{};

    for (int batch = 0; batch < kMaxBatchesPerPass; ++batch) {
        // A camera that once sent more than a slice holds gets the whole buffer for each packet from then on.
        const unsigned count = largePackets_ ? 1 : kBatchSize;
        // Sixteen packets share the 64 KiB as slices of 4096 bytes; a single one gets all 65,536,
        // enough for any UDP payload.
        const std::size_t sliceSize = buffer.size() / count;
        // Refilled for each batch, because the kernel overwrites the name length and the flags.
        for (unsigned i = 0; i < count; ++i) {
            slices[i] = {&buffer[i * sliceSize], sliceSize};
            messages[i].msg_hdr = {.msg_name = senders[i].Get(),
                                   .msg_namelen = sizeof(sockaddr_storage),
                                   .msg_iov = &slices[i],
                                   .msg_iovlen = 1};
        }
        const int received = ::recvmmsg(socket_.Get(), messages.data(), count, 0, nullptr);
        for (int i = 0; i < received; ++i) {
            // Checked before truncation, so that a large packet from another host does not switch
            // the batching off.
            if (!senders[i].SameHost(camera_)) continue;
            if (messages[i].msg_hdr.msg_flags & MSG_TRUNC) {
                largePackets_ = true;
            } else {
                // The span points into the stack buffer, so the handler must copy what it wants to
                // keep.
                handler({&buffer[i * sliceSize], messages[i].msg_len});
            }
        }
        // The cast keeps the comparison signed: a result of -1 would otherwise look huge and the
        // loop would go on.
        if (received < static_cast<int>(count)) return;
    }
}

void UdpPort::Send(ByteSpan packet) const {
    if (camera_.Port() == 0) return;
    ::sendto(socket_.Get(), packet.data(), packet.size(), MSG_NOSIGNAL, camera_.Get(), camera_.size);
}

std::unique_ptr<UdpPortPair> UdpPortPair::Open(const SocketAddress& camera) {
    for (int attempt = 0; attempt < kMaxBindAttempts; ++attempt) {
        UdpPort first(camera, 0);
        // If even a port of the kernel's choice cannot be had, trying again is given up.
        if (first.Port() == 0) break;
        // Flipping the lowest bit finds the neighbour in an even-odd pair: 50000 gives 50001, and
        // 50001 gives 50000. The swap below then puts the even port first. If the neighbour is
        // taken, both sockets close and another round starts.
        UdpPort second(camera, first.Port() ^ 1);
        if (second.Port() == 0) continue;
        if (second.Port() < first.Port()) std::swap(first, second);
        return std::make_unique<UdpPortPair>(UdpPortPair{std::move(first), std::move(second)});
    }
    return nullptr;
}

}  // namespace transport
