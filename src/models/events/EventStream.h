#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ipcam/http/MetadataHttpChannel.h"

namespace KORVELPI {

/// One endless request for a camera's events, on a channel of its own. The observer must outlive it.
class CEventStream {
public:
    using DataHandler = std::function<void(std::string_view bytes)>;

    CEventStream(const ipcam::SDeviceEndpoint& connection, const ipcam::SDeviceCredentials& credentials,
                 const std::string& request, DataHandler onData, ipcam::IChannelObserver& observer,
                 ipcam::IDelayedExecution& executor);

private:
    std::unique_ptr<ipcam::IHttpChannel> channel_;
    ipcam::CMetadataHttpChannel stream_;
};

}  // namespace KORVELPI
