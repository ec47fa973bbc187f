#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/ByteReader.h"
#include "common/DescriptorSet.h"
#include "common/UniqueFd.h"
#include "platform/rtsp/Resolver.h"

namespace transport {

/// One UDP socket that talks to one camera.
class UdpPort {
public:
    using PacketHandler = std::function<void(KORVELPI::ByteSpan)>;

    /// Binds `port`, or any free one for 0. Port() stays 0 when that fails.
    UdpPort(const SocketAddress& camera, std::uint16_t port);

    std::uint16_t Port() const { return port_; }
    int Descriptor() const { return socket_.Get(); }
    void SetCameraPort(std::uint16_t port) { camera_ = camera_.WithPort(port); }

    /// Hands over a bounded number of the waiting packets, leaving out those from other hosts.
    void Receive(const PacketHandler& handler);
    void Send(KORVELPI::ByteSpan packet) const;

private:
    SocketAddress camera_;
    KORVELPI::UniqueFd socket_;
    std::uint16_t port_ = 0;
    bool largePackets_ = false;
};

/// An even port for RTP and the next one for RTCP (RFC 3550, 11).
struct UdpPortPair {
    /// Null when no pair is to be had.
    static std::unique_ptr<UdpPortPair> Open(const SocketAddress& camera);

    UdpPort rtp;
    UdpPort rtcp;
};

}  // namespace transport
