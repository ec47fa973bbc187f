#pragma once

#include <memory>
#include <unordered_map>

#include "ipcam/http/NetworkChannel.h"
#include "ipcam/http/RequestExecutor.h"

namespace KORVELPI {

/// Runs the requests of channels, whose handle is an ipcam::EasyHandle, on the plug-in's request executor.
class IoService final : public ipcam::INetworkExecution {
public:
    /// A request that the executor refuses completes in the next pass with ipcam::RequestRefused.
    void ExecuteRequest(std::shared_ptr<ipcam::INetworkChannel> channel) override;
    void CancelRequest(const ipcam::INetworkChannel& channel) override;
    WallTime Now() const override { return Clock::Wall(); }

private:
    struct Request {
        ipcam::TransferHandle transfer;
        ipcam::TaskHandle refusal;
    };

    bool Complete(std::shared_ptr<ipcam::INetworkChannel> channel, const std::any& result);

    std::unordered_map<const ipcam::INetworkChannel*, Request> requests_;
};

/// The one that all devices share.
IoService& GetIoService();

}  // namespace KORVELPI
