#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipcam/http/ChannelObserver.h"
#include "ipcam/http/DelayedExecutor.h"
#include "ipcam/http/HttpChannel.h"

namespace ipcam {

/// Keeps one endless GET open: reopens it 15 s after a failure (never after a refused login) and 1 s after it has
/// been closed for silence. The channel, the executor and the observer must outlive it.
///
/// The data function gets the bytes of accepted replies only, never none, inside libcurl. It and the observer may
/// destroy this object and its channel.
class CMetadataHttpChannel {
public:
    /// An inactivity time of 0 turns the check off; any other is at least 10 s. The first attempt follows in the
    /// next pass.
    CMetadataHttpChannel(const SDeviceEndpoint& connection, const std::string& path, IHttpChannel::DataFunction data,
                         IHttpChannel::SetupFunction setup, IHttpChannel& channel, IDelayedExecution& executor,
                         IChannelObserver& observer, std::chrono::seconds inactivity);
    CMetadataHttpChannel(const std::string& url, EScheme scheme, IHttpChannel::DataFunction data,
                         IHttpChannel::SetupFunction setup, IHttpChannel& channel, IDelayedExecution& executor,
                         IChannelObserver& observer, std::chrono::seconds inactivity);
    /// Tells the observer OnDisconnected.
    ~CMetadataHttpChannel();
    CMetadataHttpChannel(const CMetadataHttpChannel&) = delete;
    CMetadataHttpChannel& operator=(const CMetadataHttpChannel&) = delete;

private:
    class Stream;
    /// Shared with the callback that is running, if any.
    std::shared_ptr<Stream> stream_;
};

/// The delimiter of a multipart reply, from its header lines; "--boundary" when they name none.
std::string ExtractBoundary(const std::vector<std::string>& headerLines);

}  // namespace ipcam
