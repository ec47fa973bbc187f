#include "models/events/EventStream.h"

namespace KORVELPI {

namespace {

constexpr std::chrono::seconds kInactivity{60};

}  // namespace

CEventStream::CEventStream(const ipcam::SDeviceEndpoint& connection, const ipcam::SDeviceCredentials& credentials,
                           const std::string& request, DataHandler onData, ipcam::IChannelObserver& observer,
                           ipcam::IDelayedExecution& executor)
    : channel_(ipcam::CreateHttpChannel(ipcam::kContinuousChannel, credentials, ipcam::AuthenticationMethod::None,
                                        connection.VerifiesCertificate())),
      stream_(
          connection, request,
          [onData = std::move(onData)](std::string_view bytes) {
              onData(bytes);
              return false;
          },
          {}, *channel_, executor, observer, kInactivity) {}

}  // namespace KORVELPI
