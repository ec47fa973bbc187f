#include "ipcam/http/IoService.h"

namespace KORVELPI {

void IoService::ExecuteRequest(std::shared_ptr<ipcam::INetworkChannel> channel) {
    CancelRequest(*channel);
    Request request;
    request.transfer =
        ipcam::GetCurlRequestExecutor().Execute(std::any_cast<ipcam::EasyHandle>(channel->GetHandle()),
                                                [this, channel](CURLcode code) { return Complete(channel, code); });
    if (!request.transfer.Active()) {
        request.refusal =
            ipcam::GetDelayedExecutor().Post([this, channel] { return Complete(channel, ipcam::RequestRefused{}); });
    }
    requests_.emplace(channel.get(), std::move(request));
}

void IoService::CancelRequest(const ipcam::INetworkChannel& channel) {
    // Cancelling may free the channel and whatever its handler holds, so the entry leaves the map first.
    const auto cancelled = requests_.extract(&channel);
}

bool IoService::Complete(std::shared_ptr<ipcam::INetworkChannel> channel, const std::any& result) {
    requests_.erase(channel.get());
    return channel->OnComplete(result);
}

IoService& GetIoService() {
    static IoService service;
    return service;
}

}  // namespace KORVELPI
