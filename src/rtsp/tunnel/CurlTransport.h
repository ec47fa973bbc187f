#pragma once

#include <memory>
#include <string>

#include "platform/rtsp/Transport.h"

namespace transport {

/// RTSP tunnelled through HTTP or HTTPS: a GET whose reply carries everything from the camera, and a POST whose
/// body carries everything to it in base64. Both run on the request executor.
///
/// Errors: (401, "Unauthorized") with the status Refused; a redirect or any other status of the GET or the POST with
/// that status; a failed transfer with kTransferErrors plus libcurl's result. A tunnel that was ready and ends reports
/// Lost.
class CurlTransport final : public ITransport {
public:
    /// Above every status, and apart from the session's own codes: libcurl's 28 for a handshake that times out would
    /// otherwise read as the session's connect time-out, which restarts the whole device.
    static constexpr int kTransferErrors = 3000;

    CurlTransport(const KmContentStreamUri& uri, const Options& options, bool verifyPeer);
    ~CurlTransport() override;

    std::string_view GetName() const override { return "CurlTransport"; }
    const KmContentStreamUri& GetStreamUri() const override { return uri_; }
    EConnectionStatus GetConnectionState() const override { return state_; }
    bool UsesTcp() const override { return true; }
    bool HonoursKeepAliveMethod() const override { return true; }
    const SocketAddress* GetPeerAddress() const override { return nullptr; }
    bool IsSecure() const { return options_.secure; }
    bool HasBackchannel() const { return options_.backchannelAudio; }
    /// Where a redirect to HTTPS pointed: the port of its Location, 443 when it names none.
    std::uint16_t RedirectPort() const { return redirectPort_; }

    void Connect(ITransportListener& listener) override;
    void ResetTransport() override;
    bool SendRequest(std::string_view text) override;
    bool SendInterleaved(std::uint8_t channel, KORVELPI::ByteSpan packet) override;
    void FdSet(KORVELPI::DescriptorSet&) const override {}
    void Perform(const KORVELPI::DescriptorSet& descriptors) override;

private:
    class Tunnel;

    bool Post(std::string text, std::size_t backlogLimit);
    void ReportStatus(EConnectionStatus status, EConnectionErrorCode error);
    void ReportEnd(const Tunnel& tunnel);

    KmContentStreamUri uri_;
    Options options_;
    bool verifyPeer_;
    std::uint16_t redirectPort_ = 0;
    EConnectionStatus state_ = EConnectionStatus::Idle;
    ITransportListener* listener_ = nullptr;
    std::shared_ptr<Tunnel> tunnel_;
};

}  // namespace transport
