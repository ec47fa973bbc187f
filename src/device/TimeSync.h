#pragma once

#include <memory>
#include <string>

#include "models/IKorvelDevice.h"

namespace transport {
class Resolver;
}

namespace KORVELPI {

/// Keeps a camera's clock with the host's: corrects its date settings and points it at the host's NTP server.
/// The device owns it.
class TimeSync {
public:
    explicit TimeSync(IKorvelDevice& device);
    ~TimeSync();

    /// Reads the camera's date settings and corrects them.
    void Start();
    /// Tells the camera of the host's NTP server, unless it has that one already.
    void UpdateNtpServer();
    /// Goes on once a name has been looked up. Called in every pass.
    void Poll() {
        if (lookup_) FinishLookup();
    }
    void Cancel();

private:
    bool OnDateView(const ReplyMap& view);
    void FinishLookup();
    bool CanSend() const;
    void SendNtpServer(const std::string& address);

    IKorvelDevice& device_;
    std::string cameraServer_;  ///< As last read from the camera or set on it.
    std::string lookupName_;
    std::unique_ptr<transport::Resolver> lookup_;
};

}  // namespace KORVELPI
