#pragma once

#include <string>

#include "ipcam/http/DelayedExecutor.h"
#include "models/IKorvelDevice.h"

namespace KORVELPI {

/// Stands between a device and the backfill engine: tells the engine when video is lost and regained, and passes
/// its searches and downloads to the device's model. The device owns it.
class BackfillLink {
public:
    /// `engine` may be null.
    BackfillLink(IKorvelDevice& device, ipcam::IRimVaultEventSink* engine) : device_(device), engine_(engine) {}

    ipcam::IRimVaultEventSink* Engine() const { return engine_; }
    /// Whether the camera records on its own storage: the engine's word, or without one the host's.
    bool IsSupported() const;
    void SetSupported(bool supported) { supported_ = supported; }

    /// Whether any input receives video. Only a change is reported.
    void SetConnected(bool connected);
    /// The device restarts or is disabled: reports the loss and ends its search or download.
    void Interrupt();

    void StartRetrieve(const ipcam::RetrieveOperationPtr& operation);
    void SetBackfillPath(const ipcam::RetrieveOperationPtr& operation);

private:
    void Report();

    IKorvelDevice& device_;
    ipcam::IRimVaultEventSink* engine_;
    bool supported_ = false;
    bool connected_ = false;
    std::string directory_;  ///< Where the running download writes.
    ipcam::TaskHandle search_;
};

}  // namespace KORVELPI
