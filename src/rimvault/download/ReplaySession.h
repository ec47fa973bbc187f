#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ipcam/http/DelayedExecutor.h"
#include "rimvault/download/SinkFeeder.h"
#include "rtsp/OstraRtspCommandHandler.h"

namespace KORVELPI::detail {

/// The RTSP session of one download: it gives each picture its time in the recording and hands it to the sink.
///
/// A camera does not announce the end of a replay. Wherever it stops, at the end of the range or of one of its
/// recordings, or because its connection broke, it may close the connection, fall silent or mark its last picture.
/// So a replay that stops short of its range's end is asked again from just after its last picture, on the same
/// connection while it is open, and the range counts as fetched only once an ask that brought nothing new follows a
/// picture near the end that the camera lists. Its channel owns it.
class CRtsp final : public OstraRtspCommandHandler {
public:
    CRtsp(std::unique_ptr<ipcam::IMediaDataSink> sink, const std::vector<ipcam::SMediaStreamInfo>& streams,
          ipcam::IErrorStatus& listener);
    ~CRtsp() override;

    void SetCompletion(ipcam::IDownloadChannel::Completion completion) { completion_ = std::move(completion); }
    /// Of the range's recordings, as the camera lists it.
    void SetRecordingEnd(WallTime end) { recordingEnd_ = end; }
    void Start(const std::string& path);

    void FdSet(DescriptorSet& descriptors) override;
    bool Perform(const DescriptorSet& descriptors) override;

private:
    enum class EPhase { Created, Receiving, TornDown, ClosingSink, Done };
    /// How a replay came to stop.
    enum class EStop { Lost, Quiet, Refused };

    bool AcceptSubsession(std::string_view codecName) override;
    int GetExpectedWidth() const override;
    int GetExpectedHeight() const override;
    void OnRtpHeaderExtension(ByteSpan extension, std::uint16_t profile) override;
    void OnVideoFrame(const SVideoFrame& frame) override;
    void OnAudioFrame(ByteSpan /*frame*/, WallTime /*time*/) override {}
    void OnConnectionLost() override;
    void OnResponse() override;
    bool OnPlayRefused(int code) override;

    void OnStopped(EStop how);
    void EndWhole(EStop how);
    std::optional<WallTime> TakeUpStart() const;
    std::optional<WallTime> AskableFrom(WallTime from) const;
    void TakeUp(WallTime from);
    bool IsNearRangeEnd(double intervals) const;
    bool HasReachedRecordingEnd() const;
    WallTime::duration UsualInterval() const;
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
    bool over_ = false;   ///< The replay has been judged; what is left is to let the camera go.
    bool whole_ = false;  ///< ... and it was judged to have brought all that the range holds.
    bool failed_ = false;

    std::optional<WallTime> recordingEnd_;
    std::optional<WallTime> rangeStart_;

    // How far the replay has come.
    bool takenUp_ = false;                      ///< The replay has been asked for again since it began.
    bool answered_ = false;                     ///< The camera has answered the latest ask's PLAY, or sent for it.
    bool broughtNew_ = false;                   ///< The latest ask has filed a picture.
    bool reconnectDue_ = false;                 ///< The camera closed the connection of a replay that is taken up.
    bool fractionsRefused_ = false;             ///< The camera reads ranges only in whole seconds.
    WallTime filedUntil_;                       ///< The latest picture handed to the sink.
    WallTime resumedAfter_;                     ///< Pictures up to here were filed before the latest ask.
    std::deque<WallTime::duration> intervals_;  ///< Between the latest pictures, newest last.
    WallTime resumedAt_;  ///< The time of the latest picture that the camera marked as following a jump.
};

}  // namespace KORVELPI::detail
