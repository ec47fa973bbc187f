/*
 * Builds the transport for a stream's address and derives its options from the address and the
 * settings. Socket transports get the address alone; the options and the certificate setting go to
 * the HTTP and HTTPS tunnels.
 */
#include "rtsp/session/TransportFactory.h"

#include <utility>

#include "common/Text.h"
#include "platform/rtsp/SocketTransport.h"
#include "rtsp/tunnel/CurlTransport.h"

using transport::ETransportKind;

// Changes the address in place. An option that is absent leaves its field as it was.
void ApplyAddressOptions(transport::ContentStreamFragmentUri& uri) {
    if (const auto embed = uri.GetBoolOption("embed_port")) uri.embedPort = *embed;
    if (const auto embed = uri.GetBoolOption("embed_credentials")) uri.embedCredentials = *embed;
    const std::optional<int> port = KORVELPI::ParseLeadingInt(uri.GetOption("tunnel_port").value_or(""));
    // A number outside 0 to 65535, such as 70000, is ignored instead of being cut down to 16 bits.
    if (port && std::in_range<std::uint16_t>(*port)) uri.tunnelPort = static_cast<std::uint16_t>(*port);
}

transport::Options MakeTransportOptions(const transport::KmContentStreamUri& uri, const SRtspSettings& settings) {
    // Without a usable keep-alive method, receiver reports are withheld as well, whatever the
    // stream options say.
    const bool silent =
        settings.keepAlive == EKeepAliveMethod::None || settings.keepAlive == EKeepAliveMethod::Unrecognised;
    return {.backchannelAudio = settings.backchannelWanted && settings.stream.backchannelRequested,
            .secure = uri.IsSecure(),
            .http10 = settings.http10,
            .postReceiverReports = !silent && !settings.stream.noReceiverReports};
}

std::unique_ptr<transport::ITransport> CreateTransport(const transport::KmContentStreamUri& uri,
                                                       const SRtspSettings& settings) {
    if (uri.host.empty()) return nullptr;
    switch (uri.kind) {
    case ETransportKind::Rtsp:
    case ETransportKind::Tcp:
        return std::make_unique<transport::StreamsockTransport>(uri);
    case ETransportKind::Udp:
        return std::make_unique<transport::GroupsockTransport>(uri);
    case ETransportKind::HttpTunnel:
    case ETransportKind::HttpsTunnel:
        return std::make_unique<transport::CurlTransport>(uri, MakeTransportOptions(uri, settings),
                                                          settings.stream.verifyCertificate);
    // A kind without a transport gives null, like an empty host, so callers must test the result.
    default:
        return nullptr;
    }
}
