#include "ipcam/http/ChannelObserver.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "plugin/host/HostEvents.h"
#include "plugin/host/HostStatus.h"
#include "plugin/host/Log.h"

namespace ipcam {
namespace {

class CConnectionStatusObserver final : public IChannelObserver {
public:
    explicit CConnectionStatusObserver(std::uint32_t device) : target_{.device = device} {}

    void OnNetworkError(EScheme scheme, std::string_view request, bool, int code, std::string_view) override {
        ipPlugin::Log(LogLevel::Information, "%s Network error %d from request %s using scheme %s.", name_.c_str(),
                      code, std::string(request).c_str(), SchemeName(scheme));
        if (std::exchange(lastCode_, code) == code) return;
        ipPlugin::SendConnectionError(target_, HostStatus::FromTransportResult(code));
        if (code == HostStatus::GenericError) connectionReported_ = false;
    }

    void OnConnected(EScheme scheme, std::string_view) override {
        if (std::exchange(connectionReported_, true)) return;
        ipPlugin::Log(LogLevel::Information, "%s Connected using %s.", name_.c_str(), SchemeName(scheme));
        ipPlugin::SendHttpStatus(target_.device, static_cast<int>(scheme));
    }

    void SetName(const std::string& name) override {
        name_ = name;
        lastCode_.reset();
        connectionReported_ = false;
    }

    void OnHeaders(const std::vector<std::string>&, std::string_view) override {}
    void OnDisconnected() override {}
    void Log(std::string_view) override {}

private:
    SHostStatusTarget target_;
    std::string name_;
    std::optional<int> lastCode_;
    bool connectionReported_ = false;
};

class CConnectedStateObserver final : public IChannelObserver {
public:
    explicit CConnectedStateObserver(std::uint32_t device) : target_{.device = device} {}

    void OnNetworkError(EScheme, std::string_view, bool, int code, std::string_view) override {
        const bool changed = Report(State::Disconnected, HostStatus::FromTransportResult(code));
        ipPlugin::Log(changed ? LogLevel::Error : LogLevel::Information,
                      "%s - network communication error %d in the metadata stream", name_.c_str(), code);
    }

    void OnConnected(EScheme, std::string_view) override { Report(State::Connected, HostStatus::Ok); }

    void OnDisconnected() override {
        if (state_ == State::Connected) Report(State::Disconnected, HostStatus::Ok);
    }

    void Log(std::string_view text) override {
        ipPlugin::Log(LogLevel::Information, "%s - %s", name_.c_str(), std::string(text).c_str());
    }

    void SetName(const std::string& name) override {
        name_ = name;
        state_ = State::Undecided;
    }

    void OnHeaders(const std::vector<std::string>&, std::string_view) override {}

private:
    enum class State { Undecided, Disconnected, Connected };

    /// False when the host knows already.
    bool Report(State state, int status) {
        if (std::exchange(state_, state) == state) return false;
        ipPlugin::SendConnectionState(target_, status, state == State::Connected);
        return true;
    }

    SHostStatusTarget target_;
    std::string name_;
    State state_ = State::Undecided;
};

}  // namespace

std::unique_ptr<IChannelObserver> CreateChannelObserver(std::string_view type, std::uint32_t device) {
    if (type == kConnectionStatusObserver) return std::make_unique<CConnectionStatusObserver>(device);
    if (type == kConnectedStateObserver) return std::make_unique<CConnectedStateObserver>(device);
    throw std::invalid_argument(std::string(type) + " is an unknown channel observer.");
}

}  // namespace ipcam
