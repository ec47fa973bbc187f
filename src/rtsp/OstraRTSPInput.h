#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "plugin/host/CodecNumbers.h"
#include "plugin/host/HostStatus.h"
#include "rtsp/OstraRtspCommandHandler.h"

class TiXmlElement;

/// A session as a stream of the host: it connects and reconnects on its own, watches for silence, tells the host
/// how it is doing and sends it every frame. The base of the stream contexts.
class OstraRTSPInput : public OstraRtspCommandHandler {
public:
    /// With `keepFrameOnResize` a new picture size neither drops a frame nor reconnects.
    OstraRTSPInput(ipcam::IErrorStatus* listener, std::uint32_t deviceIndex, std::uint32_t subAddress,
                   std::uint32_t streamKind, bool keepFrameOnResize);
    ~OstraRTSPInput() override;

    /// The codec flag of the host's media records.
    static std::uint32_t HostCodecFlags(EMediaTypeId mediaType);

    /// Takes the place of FdSet. `retry` is the wait after an attempt that failed.
    void FillFdSets(KORVELPI::DescriptorSet& descriptors, std::chrono::seconds retry);
    /// True when the stream showed another codec, picture size or frame rate, which Expected() now holds, or
    /// another audio format.
    bool Perform(const KORVELPI::DescriptorSet& descriptors) override;

    void ConnectStream();
    /// Stops the session and arms the reconnect. If it was connected, or with `report`, that is due at once.
    void Disconnect(bool report);
    /// Tells the host when the state changes.
    void SetConnected(bool connected);
    bool IsConnected() const { return connected_; }
    bool IsEnabled() const { return enabled_; }

    /// A `Record` command of the host: while one lasts, video records are marked for recording.
    void ApplyRecordAction(const TiXmlElement& command);
    bool HasPendingRecordActions();

    struct SExpectedVideo {
        int width = 1920;
        int height = 1080;
        int frameRate = -1;
        /// The camera's codec number.
        int codec = ipcam::kCodecH264;
    };
    const SExpectedVideo& Expected() const { return expected_; }

protected:
    using ElementSlot = std::unique_ptr<TiXmlElement>;

    /// The host's elements that a stream keeps for it and gives back in its status.
    struct SStoredElements {
        ElementSlot audioInputSchedule;
        ElementSlot audioOutputSchedule;
        ElementSlot videoSchedule;
        ElementSlot digitalPtz;
        ElementSlot osd;  ///< Null at first.
    };

    int GetExpectedWidth() const override { return expected_.width; }
    int GetExpectedHeight() const override { return expected_.height; }
    void OnVideoFrame(const SVideoFrame& frame) override;
    void OnAudioFrame(KORVELPI::ByteSpan frame, KORVELPI::WallTime time) override;
    void OnResponse() override;
    void OnError(int code, const std::string& text) override;
    void OnConnectionLost() override;

    /// Begins every log line.
    std::string name_ = "Stream";
    bool enabled_ = true;
    /// FillFdSets connects while this is set, the stream is enabled and its address has a host.
    bool reconnectPending_ = false;
    /// The retry interval counts from here; without it a pending reconnect is due at once.
    std::optional<KORVELPI::SteadyTime> disconnectTime_;
    SExpectedVideo expected_;
    /// These two mark every video record.
    bool recordFlag_ = false;
    bool motionFlag_ = false;
    SStoredElements elements_;

private:
    void CheckTimeouts();
    void OnTimeout();
    void HandleError(const SRtspLastError& error);
    bool AdoptVideoFormat();
    void ReportState(int status);

    const bool keepFrameOnResize_;
    bool connected_ = false;
    bool audioOnly_ = false;
    bool reconnectRequested_ = false;
    /// A frame showed a new picture size, and Perform has yet to reconnect for it.
    bool resized_ = false;
    KORVELPI::SteadyTime lastProgress_;
    std::optional<bool> lastConnectedSent_;
    int lastStatusSent_ = HostStatus::Ok;
    /// By action number: its end in Unix milliseconds, when it has one.
    std::map<int, std::optional<std::int64_t>> recordActions_;
};
