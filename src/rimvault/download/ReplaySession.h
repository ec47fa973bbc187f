#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ipcam/http/DelayedExecutor.h"
#include "rimvault/download/ReplayJudge.h"
#include "rimvault/download/SinkFeeder.h"
#include "rtsp/OstraRtspCommandHandler.h"
#include "rtsp/media/PacketHandler.h"

namespace KORVELPI::detail {

/// The RTSP session of one download: it gives each picture its time in the recording, hands it to the sink, and
/// asks the camera again for what it has not sent. Its judge decides what becomes of each picture, when the replay
/// is over and what to ask next; the session does what it says and writes the log. Its channel owns it.
class CRtsp final : public OstraRtspCommandHandler {
public:
    CRtsp(std::unique_ptr<ipcam::IMediaDataSink> sink, const std::vector<ipcam::SMediaStreamInfo>& streams,
          ipcam::IErrorStatus& listener);
    ~CRtsp() override;

    void SetCompletion(ipcam::IDownloadChannel::Completion completion) { completion_ = std::move(completion); }
    /// The channel's options for the range, which Start makes it of.
    SPieceTerms& Terms() { return terms_; }
    /// Of a range that meets the next, once the session is done.
    std::optional<ipcam::SPieceStart> NextPieceStart() const { return judge_.NextPieceStart(); }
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
    void OnResponse() override;
    bool OnPlayRefused(int code) override;

    void OnStopped(EStop how);
    void Carry(const Decision& decision, EStop how);
    bool AskFor(const SPlayRange& range);
    void FileHeldPictures();
    std::optional<SHeldPicture> HeldPicture() const;
    void FilePending();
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
    SPieceTerms terms_;

    ReplayJudge judge_;
    bool reconnectDue_ = false;  ///< The latest ask is to be made on a new connection.
    struct SPendingPicture {
        std::vector<std::uint8_t> bytes;
        WallTime time;
        psfile::FrameKind kind{};
    };
    /// The picture that the judge holds back, and counts as filed.
    std::optional<SPendingPicture> pending_;
};

}  // namespace KORVELPI::detail
