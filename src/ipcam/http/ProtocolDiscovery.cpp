#include "ipcam/http/ProtocolDiscovery.h"

#include <utility>
#include <vector>

#include "common/CgiQuery.h"
#include "common/ReplyParsers.h"

namespace KORVELPI {
namespace {

using ipcam::EHttpConfig;
using ipcam::EScheme;

/// In the order in which they are tried.
std::vector<EScheme> SchemesOf(EHttpConfig config) {
    switch (config) {
    case EHttpConfig::Http:
        return {EScheme::Http};
    case EHttpConfig::Either:
        return {EScheme::Https, EScheme::Http};
    case EHttpConfig::Https:
    case EHttpConfig::HttpsVerified:
        return {EScheme::Https};
    default:
        return {};
    }
}

std::string ProbeUrl(const ipcam::SDeviceEndpoint& endpoint, EScheme scheme, EApiGeneration generation) {
    const bool standardPort = endpoint.HttpConfig() == EHttpConfig::Either ||
                              endpoint.port == (scheme == EScheme::Http ? ipcam::kHttpPort : ipcam::kHttpsPort);
    const CgiQuery request = generation == EApiGeneration::Ordex2 ? CgiQuery("qvx-cgi/system.cgi", "deviceinfo", "view")
                                                                  : CgiQuery("cgi-bin/about.cgi", "about", "view2");
    return ipcam::MakeBaseUrl(scheme, endpoint.host, standardPort ? 0 : endpoint.port) + request.Text();
}

DeviceInfo ParseIdentity(EApiGeneration generation, std::string_view body) {
    const bool ordex2 = generation == EApiGeneration::Ordex2;
    const ReplyMap reply = ParseKeyValueLines(body, ordex2 ? '=' : ':');
    const auto value = [&reply](std::string_view name) { return std::string(FindValue(reply, name).value_or("")); };
    if (ordex2) {
        return {.model = value("Model"),
                .serialNumber = value("SerialNumber"),
                .firmwareVersion = value("FirmwareVersion"),
                .cgiVersion = value("CGIVersion")};
    }
    return {.model = value("model"),
            .serialNumber = value("serial"),
            .firmwareVersion = value("version"),
            .videoStandard = value("broadcasting")};
}

}  // namespace

ProtocolDiscovery::ProtocolDiscovery(const ipcam::SDeviceEndpoint& configured, ipcam::INetworkChannel& channel,
                                     Completion completion)
    : channel_(channel), completion_(std::move(completion)) {
    // libcurl would take the first segment of the path for the host, and offer it the login.
    if (configured.host.empty()) return;
    for (const EApiGeneration generation : {EApiGeneration::Ordex2, EApiGeneration::Ordex1}) {
        for (const EScheme scheme : SchemesOf(configured.HttpConfig())) {
            probes_.push_back({scheme, generation, ProbeUrl(configured, scheme, generation)});
        }
    }
}

ProtocolDiscovery::~ProtocolDiscovery() {
    if (inFlight_) channel_.Cancel();
}

void ProtocolDiscovery::Start() {
    channel_.SetOption(ipcam::EChannelOption::ResponseHandler,
                       ipcam::HttpResponseHandler([this](const ipcam::HttpResponseData& response) {
                           OnResponse(response);
                           return false;
                       }));
    channel_.SetOption(ipcam::EChannelOption::Get, {});
    channel_.SetOption(ipcam::EChannelOption::FollowLocation, 0L);
    RunNext();
}

void ProtocolDiscovery::RunNext() {
    if (probes_.empty()) return Complete({});
    connection_.scheme = probes_.front().scheme;
    connection_.url = probes_.front().url;
    inFlight_ = true;
    channel_.Send(connection_.url);
}

void ProtocolDiscovery::OnResponse(const ipcam::HttpResponseData& response) {
    inFlight_ = false;
    connection_.hostStatus = response.hostStatus;
    connection_.httpStatus = response.httpStatus;
    if (response.httpStatus == ipcam::http::kUnauthorized) return Complete({});

    if (response.httpStatus == ipcam::http::kOk) {
        const DeviceInfo device = ParseIdentity(probes_.front().generation, response.body);
        // A device without a model is never tried again, so a reply cut off before it names one is no answer.
        if (!device.model.empty() || response.connectionStatus == ipcam::EConnectionStatus::Ok) {
            connection_.generation = probes_.front().generation;
            connection_.urlCheck =
                response.effectiveUrl == response.requestUrl ? EUrlCheck::Same : EUrlCheck::Redirected;
            return Complete(device);
        }
    }
    probes_.pop_front();
    RunNext();
}

void ProtocolDiscovery::Complete(const DeviceInfo& device) {
    const ConnectInfo connection = connection_;
    if (const Completion completion = std::exchange(completion_, nullptr)) completion(connection, device);
}

}  // namespace KORVELPI
