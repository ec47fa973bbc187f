#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ipcam/http/DelayedExecutor.h"
#include "rimvault/download/SinkFeeder.h"
#include "rtsp/OstraRtspCommandHandler.h"

namespace KORVELPI::detail {

/// The RTSP session of one download: it gives each picture its time in the recording and hands it to the sink.
/// A camera does not announce the end of a replay, so the session ends when it has gone quiet, and succeeds only if
/// its pictures came to the end of the range or of the recording, which the camera may mark or stop at. Its channel
/// owns it.
class CRtsp final : public OstraRtspCommandHandler {
public:
    CRtsp(std::unique_ptr<ipcam::IMediaDataSink> sink, const std::vector<ipcam::SMediaStreamInfo>& streams,
          ipcam::IErrorStatus& listener);
    ~CRtsp() override;

    void SetCompletion(ipcam::IDownloadChannel::Completion completion) { completion_ = std::move(completion); }
    /// Of the range's recording, as the camera lists it.
    void SetRecordingEnd(WallTime end) { recordingEnd_ = end; }
    void Start(const std::string& path);

    void FdSet(DescriptorSet& descriptors) override;
    bool Perform(const DescriptorSet& descriptors) override;

private:
    enum class EPhase { Created, Receiving, TornDown, ClosingSink, Done };

    bool AcceptSubsession(std::string_view codecName) override;
    int GetExpectedWidth() const override;
    int GetExpectedHeight() const override;
    void OnRtpHeaderExtension(ByteSpan extension, std::uint16_t profile) override;
    void OnVideoFrame(const SVideoFrame& frame) override;
    void OnAudioFrame(ByteSpan /*frame*/, WallTime /*time*/) override {}
    void OnConnectionLost() override;

    bool HasReachedEnd() const;
    void CheckForEnd();
    void TearDown();
    void Fail();
    void PostCompletionOnceClosed();
    void NotifyDone();

    const std::optional<ipcam::SMediaStreamInfo> stream_;
    ipcam::SinkFeeder sink_;
    ipcam::IDownloadChannel::Completion completion_;
    ipcam::TaskHandle completionTask_;

    EPhase phase_ = EPhase::Created;
    SteadyTime quietSince_;
    bool frameSeen_ = false;
    bool failed_ = false;

    std::optional<WallTime> recordingEnd_;

    // How far the replay has come.
    WallTime filedUntil_;  ///< The latest picture handed to the sink.
    WallTime::duration pictureInterval_{};
    WallTime sectionEnd_;  ///< The time of the latest picture that the camera marked as the end of its section.
    WallTime resumedAt_;   ///< The time of the latest picture that the camera marked as following a jump.
    bool endOfSection_ = false;
};

}  // namespace KORVELPI::detail
