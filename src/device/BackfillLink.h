#pragma once

#include <memory>
#include <string>

#include "common/DescriptorSet.h"
#include "ipcam/http/DelayedExecutor.h"
#include "models/IKorvelDevice.h"

class CInput;
class OstraRtspCommandHandler;

namespace KORVELPI {

/// Stands between a device and the backfill engine: tells the engine when video is lost and regained, passes
/// its searches and downloads to the device's model, and runs the channel of a download. The device owns it.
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
    /// Reports video again, which the engine ignores until it knows that the camera records.
    void RepeatConnected();
    /// The device restarts or is disabled: reports the loss and ends its search or download.
    void Interrupt();

    void StartRetrieve(const ipcam::RetrieveOperationPtr& operation);
    void SetBackfillPath(const ipcam::RetrieveOperationPtr& operation);

    // Both go by the primary stream of `input`, which may be null.
    static std::uint64_t EstimateRecordingBytes(const CInput* input, std::chrono::seconds duration);
    std::shared_ptr<ipcam::IDownloadChannel> CreateDownloadChannel(std::uint32_t number, const CInput* input);
    void ReleaseDownloadChannel();

    void FillFdSets(DescriptorSet& descriptors);
    void ProcessFdSets(const DescriptorSet& descriptors);

private:
    void Report();
    void Search(const ipcam::RetrieveOperationPtr& operation);

    IKorvelDevice& device_;
    ipcam::IRimVaultEventSink* engine_;
    bool supported_ = false;
    bool connected_ = false;
    std::string directory_;  ///< Where the running download writes.
    ipcam::TaskHandle search_;
    std::shared_ptr<ipcam::IDownloadChannel> channel_;
    OstraRtspCommandHandler* session_ = nullptr;  ///< The channel's.
};

}  // namespace KORVELPI
