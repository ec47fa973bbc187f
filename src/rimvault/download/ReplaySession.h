#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ipcam/http/DelayedExecutor.h"
#include "rimvault/download/ReplayRange.h"
#include "rimvault/download/SinkFeeder.h"
#include "rtsp/OstraRtspCommandHandler.h"
#include "rtsp/media/PacketHandler.h"

namespace KORVELPI::detail {

/// The RTSP session of one download: it gives each picture its time in the recording and hands it to the sink.
///
/// A camera does not announce the end of a replay. Wherever it stops, at the end of the range or of one of its
/// recordings, or because its connection broke, it may close the connection, fall silent or mark its last picture;
/// and cameras differ in where a replay that they are asked for begins and how fast they send it. So a replay ends
/// before the camera stops only once a picture past the range has begun to arrive; a silence of a while after a whole
/// last picture within an interval of the end counts as a stop there. One that stops short of its range's end is
/// asked again from the last key picture in the file, then from just after its last picture, then from the next
/// second, on the same connection while it is open. Where the next picture on the last one's cadence would lie past
/// the end, it is asked from just after the last picture, while the listing goes on after it, and from the next
/// second only if that brought the old recording again. The file takes only what lies after its last picture. The
/// range counts as fetched only once those asks have brought nothing new after a picture near the end that the
/// camera lists. Its channel owns it.
class CRtsp final : public OstraRtspCommandHandler {
public:
    CRtsp(std::unique_ptr<ipcam::IMediaDataSink> sink, const std::vector<ipcam::SMediaStreamInfo>& streams,
          ipcam::IErrorStatus& listener);
    ~CRtsp() override;

    void SetCompletion(ipcam::IDownloadChannel::Completion completion) { completion_ = std::move(completion); }
    /// Of the range's recordings, as the camera lists it.
    void SetRecordingEnd(WallTime end) { recordingEnd_ = end; }
    void SetFromMeeting(bool fromMeeting) { fromMeeting_ = fromMeeting; }
    void SetMeetsNext(bool meetsNext) { meetsNext_ = meetsNext; }
    /// Of a range that meets the next, once the session is done.
    std::optional<WallTime> NextPieceStart() const;
    void Start(const std::string& path);

    void FdSet(DescriptorSet& descriptors) override;
    bool Perform(const DescriptorSet& descriptors) override;

private:
    enum class EPhase { Created, Receiving, TornDown, ClosingSink, Done };
    /// How a replay came to stop: its connection ended, it fell quiet, the camera refused, or the camera came back
    /// to the last filed picture and sent nothing after it.
    enum class EStop { Lost, Quiet, Refused, Settled };
    /// What the latest PLAY asked for: the range, and the three ways of taking up a replay that stopped short.
    enum class EAsk { Range, FromKey, JustAfter, NextSecond };

    bool AcceptSubsession(std::string_view codecName) override;
    int GetExpectedWidth() const override;
    int GetExpectedHeight() const override;
    void OnRtpHeaderExtension(ByteSpan extension, std::uint16_t profile) override;
    void OnVideoFrame(const SVideoFrame& frame) override;
    void OnAudioFrame(ByteSpan /*frame*/, WallTime /*time*/) override {}
    void OnConnectionLost() override;
    void OnResponse() override;
    bool OnPlayRefused(int code) override;

    using SHeldPicture = VideoMediaSessionPacketHandler::SHeldPicture;

    void OnStopped(EStop how);
    void FileHeldPictures();
    std::optional<SHeldPicture> HeldPicture() const;
    bool IsWhole(const SHeldPicture& held) const;
    void NoteArrivingPicture();
    void NotePastRange();
    void AskNext(EStop how);
    void Judge(EStop how);
    void FilePending();
    void EndShort(EStop how);
    void EndWhole(EStop how);
    bool Ask(EAsk ask);
    void AskFrom(WallTime from);
    void AskOnNewConnection();
    bool CountAsk();
    bool AsksAfterLastPicture() const;
    std::optional<WallTime> StartOf(EAsk ask) const;
    bool HasSettled(SteadyTime now) const;
    bool HasReachedRangeEnd() const;
    bool HasFallenSilentNearRangeEnd(SteadyTime now) const;
    bool IsNextPastRange(WallTime last) const;
    bool IsOffCadenceOnly() const;
    bool IsNearAskedEnd(WallTime last) const;
    bool IsNearRangeEnd(WallTime last, double intervals) const;
    bool HasReachedRecordingEnd() const;
    bool IsListedAfter(WallTime last) const;
    WallTime AskableStart() const;
    std::optional<WallTime> LastPicture() const;
    WallTime::duration UsualInterval() const;
    WallTime::duration PictureSpacing() const;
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
    /// Since the latest ask, the first packet of the latest picture later than those before it in the ask, or a
    /// pause for the disk.
    SteadyTime quietSince_;
    bool frameSeen_ = false;
    bool over_ = false;   ///< The replay has been judged; what is left is to let the camera go.
    bool whole_ = false;  ///< ... and it was judged to have brought all that the range holds.
    bool failed_ = false;

    // The channel's options for the range, which Start makes it of.
    std::optional<WallTime> recordingEnd_;
    bool fromMeeting_ = false;
    bool meetsNext_ = false;
    ReplayRange range_;

    // How far the replay has come.
    EAsk ask_ = EAsk::Range;
    int asks_ = 0;
    bool answered_ = false;            ///< The camera has answered the latest ask's PLAY, or filed a picture for it.
    bool answeredSinceFiled_ = false;  ///< ... or an ask since the latest picture filed.
    bool broughtNew_ = false;          ///< The latest ask has filed a picture.
    bool broughtOld_ = false;          ///< ... or sent one that was filed before.
    bool heldBackNew_ = false;         ///< ... or sent a new one whose end it did not show.
    bool heldBackSinceFiled_ = false;  ///< A new picture has been left out since the last one filed.
    bool pastRangeEnd_ = false;        ///< A picture past the range has begun to arrive.
    bool onOpenConnection_ = false;    ///< The latest ask went out on a connection that served an earlier one.
    bool reconnectDue_ = false;        ///< The latest ask is to be made on a new connection.
    bool fractionsRefused_ = false;    ///< The camera reads ranges only in whole seconds.
    /// When the camera, taking a replay up, had come back to the last filed picture, or answered after it, or last
    /// sent a packet for an ask after it.
    std::optional<SteadyTime> caughtUpAt_;
    std::optional<SteadyTime> answeredAt_;  ///< The latest ask's.
    bool startSeen_ = false;                ///< Its first packet after that has come.
    SteadyTime lastPacketAt_;               ///< The latest packet with a header extension, or the latest ask.
    /// The latest picture that the latest ask has begun to send, new or filed before.
    std::optional<WallTime> sentUntil_;
    /// The longest that the camera has taken from an answer to its first packet.
    SteadyTime::duration slowestStart_{};
    WallTime filedUntil_;                       ///< The latest picture handed to the sink, or taken to be filed later.
    std::optional<WallTime> shownBeforeStart_;  ///< The latest picture before a meeting, the piece before's.
    WallTime lastKeyFiled_;
    std::deque<WallTime::duration> intervals_;  ///< Between the latest pictures, newest last.
    WallTime resumedAt_;             ///< The time of the latest picture that the camera marked as following a jump.
    WallTime::duration lastJump_{};  ///< Between the pictures filed either side of the latest jump.
    /// While the pictures held back are filed at a stop: the one whose end the camera did not show.
    std::optional<std::uint64_t> unendedTag_;
    /// Such a picture, left out at a stop; taken when a replay stops at it again.
    WallTime unendedAt_;
    /// The tag of the latest picture that the camera marked as the end of a section.
    std::uint64_t endedTag_ = 0;
    /// A picture that was left out at a stop, whether torn or not known to be whole, and has not come whole since.
    std::optional<WallTime> leftOut_;
    struct SPendingPicture {
        std::vector<std::uint8_t> bytes;
        WallTime time;
        psfile::FrameKind kind{};
    };
    /// ... which is filed only once it is known not to lie where the camera cannot read on.
    std::optional<SPendingPicture> pending_;
};

}  // namespace KORVELPI::detail
