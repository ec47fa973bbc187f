/*
 * Declares the RTSP transports that keep a TCP socket of their own. The base class does the
 * connecting, queueing and reading; the derived one inherits all of it, so its RTSP messages still
 * travel over TCP and only its name and its answer to UsesTcp differ.
 */
#pragma once

#include <memory>
#include <string>

#include "common/Clock.h"
#include "common/UniqueFd.h"
#include "platform/rtsp/Resolver.h"
#include "platform/rtsp/Transport.h"

namespace transport {

/// RTSP on a TCP connection, with the media interleaved on it.
class StreamsockTransport : public ITransport {
public:
    explicit StreamsockTransport(const KmContentStreamUri& uri) : uri_(uri) {}

    std::string_view GetName() const override { return "StreamsockTransport"; }
    const KmContentStreamUri& GetStreamUri() const override { return uri_; }
    EConnectionStatus GetConnectionState() const override { return state_; }
    bool UsesTcp() const override { return true; }
    bool HonoursKeepAliveMethod() const override { return true; }
    const SocketAddress* GetPeerAddress() const override;

    void Connect(ITransportListener& listener) override;
    void ResetTransport() override;
    bool SendRequest(std::string_view text) override;
    bool SendInterleaved(std::uint8_t channel, KORVELPI::ByteSpan packet) override;
    void FdSet(KORVELPI::DescriptorSet& descriptors) const override;
    void Perform(const KORVELPI::DescriptorSet& descriptors) override;

private:
    void ContinueConnecting(const KORVELPI::DescriptorSet& descriptors);
    void ConnectToNextAddress(int lastError);
    void FailToConnect(int error, const std::string& text);
    bool Send(std::string_view head, std::string_view body, std::size_t backlogLimit);
    void Flush();
    void Receive();

    KmContentStreamUri uri_;
    // Not owned. Connect sets it and a reset keeps it, so it must outlive any Perform that may
    // still report.
    ITransportListener* listener_ = nullptr;
    EConnectionStatus state_ = EConnectionStatus::Idle;
    // Exists from Connect until a connection stands or the transport is reset; only the Connecting
    // state may use it.
    std::unique_ptr<Resolver> resolver_;
    // Index of the address to try after the current one.
    std::size_t nextAddress_ = 0;
    KORVELPI::SteadyTime attemptStarted_;
    SocketAddress peer_;
    KORVELPI::UniqueFd socket_;
    // Bytes accepted but not yet taken by the kernel, in sending order; requests and media frames
    // share it.
    std::string unsent_;
};

/// RTSP on a TCP connection, with the media on a pair of UDP ports for each track.
class GroupsockTransport final : public StreamsockTransport {
public:
    using StreamsockTransport::StreamsockTransport;

    std::string_view GetName() const override { return "GroupsockTransport"; }
    bool UsesTcp() const override { return false; }
};

}  // namespace transport
