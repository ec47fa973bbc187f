#pragma once

#include <deque>
#include <functional>
#include <string>

#include "ipcam/http/DeviceEndpoint.h"
#include "ipcam/http/HttpResponse.h"
#include "ipcam/http/NetworkChannel.h"

namespace KORVELPI {

enum class EApiGeneration { None = 0, Ordex1 = 1, Ordex2 = 2 };

enum class EUrlCheck { Failed = 0, Redirected = 1, Same = 2 };

/// How discovery reached the device, or how its last probe failed.
struct ConnectInfo {
    static constexpr int kNoProbeSent = -1;

    int hostStatus = kNoProbeSent;
    int httpStatus = 0;
    EUrlCheck urlCheck = EUrlCheck::Failed;
    EApiGeneration generation = EApiGeneration::None;
    ipcam::EScheme scheme = ipcam::EScheme::None;
    std::string url;
};

/// What the device said of itself; empty where it said nothing.
struct DeviceInfo {
    std::string model;
    std::string serialNumber;
    std::string firmwareVersion;
    std::string cgiVersion;     ///< Ordex 2 only.
    std::string videoStandard;  ///< Ordex 1 only.
};

/// Finds a device's scheme and interface generation by asking it to identify itself in each way that its
/// `HttpConfig` allows, until it answers 200 or 401. Used once; the channel must outlive it.
class ProtocolDiscovery {
public:
    /// May destroy the discovery.
    using Completion = std::function<void(const ConnectInfo&, const DeviceInfo&)>;

    ProtocolDiscovery(const ipcam::SDeviceEndpoint& configured, ipcam::INetworkChannel& channel, Completion completion);
    /// Cancels the probe in flight, without calling the completion.
    ~ProtocolDiscovery();
    ProtocolDiscovery(const ProtocolDiscovery&) = delete;
    ProtocolDiscovery& operator=(const ProtocolDiscovery&) = delete;

    /// Completes before it returns when there is nothing to probe: an unknown `HttpConfig`, or no host.
    void Start();

private:
    struct Probe {
        ipcam::EScheme scheme;
        EApiGeneration generation;
        std::string url;
    };

    void RunNext();
    void OnResponse(const ipcam::HttpResponseData& response);
    void Complete(const DeviceInfo& device);

    ipcam::INetworkChannel& channel_;
    Completion completion_;
    std::deque<Probe> probes_;  ///< The first is in flight or next.
    ConnectInfo connection_;
    bool inFlight_ = false;
};

}  // namespace KORVELPI
