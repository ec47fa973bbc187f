#pragma once

#include <optional>
#include <string>

#include "ipcam/http/DelayedExecutor.h"
#include "rtsp/OstraRtspCommandHandler.h"

class IKorvelDevice;

namespace korvelpi {

/// The RTSP session that carries the host's audio to a camera with a call button. It opens when audio arrives and
/// ends when the audio does; from when its back-channel is set up until then the alarm input "Call In Progress" is
/// active. A context owns it.
class AutonomousAudio final : public OstraRtspCommandHandler {
public:
    AutonomousAudio(IKorvelDevice& device, std::uint32_t input, ipcam::IErrorStatus* listener);

    /// Each call takes its address, its way of reaching the camera, and the rate and time stamps of its talk from
    /// `video`; while that has no address the audio is dropped, as it is until the back-channel is set up.
    void SendAudio(KORVELPI::ByteSpan audio, const OstraRtspCommandHandler& video);
    /// Closes the session at once. Not from inside its own callbacks.
    void EndCall();

    void FdSet(KORVELPI::DescriptorSet& descriptors) override;
    bool Perform(const KORVELPI::DescriptorSet& descriptors) override;

protected:
    int GetExpectedWidth() const override { return -1; }
    int GetExpectedHeight() const override { return -1; }
    void OnVideoFrame(const SVideoFrame& /*frame*/) override {}
    void OnAudioFrame(KORVELPI::ByteSpan /*frame*/, KORVELPI::WallTime /*time*/) override {}
    void OnConnectionLost() override;

private:
    /// Refused: the camera gave the call no back-channel, and the host has not paused since.
    enum class CallState { Idle, Open, TeardownSent, Ending, Refused };

    void SetStreamAddress(const OstraRtspCommandHandler& video);
    void Open();
    void WatchSilence();
    void OnTeardownDone();
    /// Leaves the reset to the next pass, outside the session's own callbacks.
    void PostEndCall();
    /// Ends the call without the host having heard of it. Not from inside the session's callbacks.
    void RefuseCall();
    void ReportCall(bool inProgress);

    IKorvelDevice& device_;
    CallState call_ = CallState::Idle;
    /// What the host was last told.
    bool inProgress_ = false;
    KORVELPI::SteadyTime lastAudio_;
    KORVELPI::SteadyTime reopenTime_ = KORVELPI::SteadyTime::min();
    /// What to try because the camera refused the last transport. Outlasts the address, which ends with each call.
    std::optional<transport::ETransportKind> fallbackKind_;
    ipcam::TaskHandle stopTimer_;
};

}  // namespace korvelpi
