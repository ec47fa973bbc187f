/// The download channel between a scripted camera and real files.
#include <fmt/core.h>
#include <sys/stat.h>

#include <future>
#include <numeric>
#include <set>
#include <span>

#include "../rtsp/Bitstreams.h"
#include "Partners.h"
#include "common/Text.h"
#include "rimvault/DiskWorker.h"
#include "rimvault/download/DownloadChannel.h"
#include "rimvault/download/PsFileStore.h"
#include "rimvault/download/ReplayExtension.h"
#include "rtsp/OstraRtspCommandHandler.h"
#include "support/EventLoop.h"
#include "support/FileSizeLimit.h"
#include "support/HostCapture.h"
#include "support/RecordingParser.h"
#include "support/ScriptedCamera.h"
#include "support/TempDir.h"

namespace test {
namespace {

using ipcam::EChannelOption;
using ipcam::EDownloadResult;
using testing::ElementsAre;

constexpr int kEndOfSection = 0x40;
constexpr const char* kFile = "out/2026/01/01/00/0000-00410103e.ps";
const KORVELPI::WallTime kStart(1'767'225'600s);
/// 400 µs in the replay time's units of 2^-32 s, rounded up so that it reads back as 400 µs.
constexpr std::uint64_t k400Microseconds = 1'717'987;

/// For that many quarter seconds after kStart, and `fraction` more.
std::string ReplayExtension(std::uint64_t quarters, int flags = 0, std::uint64_t fraction = 0) {
    return Bytes({0xAB, 0xAC, 0, 3}) + BigEndian((3'976'214'400ULL << 32) + (quarters << 30) + fraction, 8) +
           Bytes({flags, 0, 0, 0});
}

TEST(ReplayExtensionParser, ReadsTimeAndFlagsOfItsOwnProfileOnly) {
    const auto parse = [](const std::string& bytes, std::uint16_t profile) {
        return KORVELPI::ParseOnvifReplayExtension(KORVELPI::AsBytes(bytes), profile);
    };
    EXPECT_EQ(parse(ReplayExtension(2, 0xA0), 0xABAC),
              (KORVELPI::SOnvifReplayExtension{true, false, true, kStart + 500ms}));
    EXPECT_FALSE(parse(ReplayExtension(2), 0xFFD8));
    EXPECT_FALSE(parse(ReplayExtension(2).substr(0, 12), 0xABAC));
}

class Download : public testing::Test {
protected:
    Download() {
        ::setenv("TZ", "UTC", 1);
        KORVELPI::Clock::Freeze(At("10:00:00"));
        loop_.fill = [this](KORVELPI::DescriptorSet& descriptors) {
            camera_.Serve();
            if (channel_) Session().FdSet(descriptors);
        };
        loop_.process = [this](const KORVELPI::DescriptorSet& descriptors) {
            if (channel_) Session().Perform(descriptors);
        };
    }
    ~Download() override {
        ExpectEveryPlayWithinItsRange();
        channel_.reset();
        ipcam::GetDiskWorker().Finish();
    }

    OstraRtspCommandHandler& Session() { return *std::any_cast<OstraRtspCommandHandler*>(channel_->GetHandle()); }

    /// Asks for the two seconds from kStart, unless told otherwise. The completion keeps where the next piece begins,
    /// and destroys the channel.
    void Start() {
        ExpectEveryPlayWithinItsRange();
        results_.clear();
        camera_.ForgetRequests();
        keysSent_.clear();
        rangeStart_ = replayStart_;
        rangeFromMeeting_ = startKind_ != ipcam::EPieceStart::Plain;
        channel_.emplace(std::make_unique<ipcam::CPsFileStore>("out", kOwnId, 1, 3),
                         std::vector<ipcam::SMediaStreamInfo>{{.name = "Gate", .width = 1920, .height = 1080}});
        channel_->SetOption(EChannelOption::Host, std::string("127.0.0.1"));
        channel_->SetOption(EChannelOption::Port, camera_.Port());
        channel_->SetOption(EChannelOption::ReplayStart, replayStart_);
        channel_->SetOption(EChannelOption::ReplayEnd, replayEnd_);
        channel_->SetOption(EChannelOption::ReplayRateControl, std::string("no"));
        channel_->SetOption(EChannelOption::ReplayStartKind, startKind_);
        channel_->SetOption(EChannelOption::ReplayMeetsNext, meetsNext_);
        if (recordingEnd_) channel_->SetOption(EChannelOption::RecordingEnd, *recordingEnd_);
        channel_->SetDataCallback([this](EDownloadResult result) {
            nextPieceStart_ = channel_->NextPieceStart();
            channel_.reset();
            results_.push_back(result);
        });
        channel_->Send("3/recording/play.smp");
    }
    void Play() {
        Start();
        ASSERT_TRUE(loop_.RunUntil([&] { return camera_.Count("PLAY ") > 0; }));
        sequence_ = 0;
    }
    /// Two packets a picture and four pictures a second. Only a picture's first packet has its time.
    void SendPicture(std::uint32_t number, int flags = 0, const std::string& body = "body", bool whole = true) {
        if (TypeOf(number) == h264::I) keysSent_.insert(TimeOf(number));
        camera_.Send({sequence_++, 22500 * number, false, h264::Slice(TypeOf(number), 0, body),
                      ReplayExtension(number, flags, fraction_)});
        if (whole) SendSecondHalf(number);
    }
    void SendSecondHalf(std::uint32_t number) {
        const std::string foreign = Bytes({0xFF, 0xD8, 0, 3}) + std::string(12, 'x');
        camera_.Send({sequence_++, 22500 * number, marks_, h264::Slice(TypeOf(number), 9), foreign});
    }
    h264::SliceType TypeOf(std::uint32_t number) const {
        return number == 0 || (keyEvery_ != 0 && number % keyEvery_ == 0) ? h264::I : h264::P;
    }
    /// Sends, and lets the session read, which takes a pass or two. The last may lack its second packet.
    void SendPictures(std::span<const std::uint32_t> numbers, int lastFlags = 0, bool lastWhole = true) {
        for (const std::uint32_t number : numbers) {
            const bool last = number == numbers.back();
            SendPicture(number, last ? lastFlags : 0, "body", !last || lastWhole);
        }
        ASSERT_TRUE(loop_.RunUntil([this] { return IsDrained(); }));
    }
    /// The first `count`.
    void SendPictures(std::uint32_t count, int lastFlags = 0, bool lastWhole = true) {
        std::vector<std::uint32_t> numbers(count);
        std::iota(numbers.begin(), numbers.end(), 0U);
        SendPictures(numbers, lastFlags, lastWhole);
    }
    static std::vector<std::uint32_t> Numbers(std::uint32_t first, std::uint32_t last) {
        std::vector<std::uint32_t> numbers(last + 1 - first);
        std::iota(numbers.begin(), numbers.end(), first);
        return numbers;
    }
    bool IsDrained() {
        KORVELPI::DescriptorSet descriptors;
        if (channel_) Session().FdSet(descriptors);
        return descriptors.Wait(50ms) == 0;
    }
    void WaitOutBothQuietTimes() {
        loop_.Advance(12s);
        loop_.Advance(12s);
    }
    /// How the camera ends a replay that it stops sending.
    enum class Stop { Hangup, Quiet };
    static const char* Describe(Stop stop) { return stop == Stop::Hangup ? "hangup after " : "quiet after "; }
    /// Until the driver asks again, or gives up. True when it asked, once the camera has the request.
    bool EndReplay(Stop stop) {
        const int plays = camera_.Count("PLAY ");
        const int takeUps = host_.CountLogs("asking again");
        const auto asked = [&] {
            return host_.CountLogs("asking again") > takeUps &&
                   loop_.RunUntil([&] { return camera_.Count("PLAY ") > plays; });
        };
        if (stop == Stop::Hangup) {
            camera_.Hangup();
            sequence_ = 0;
            EXPECT_TRUE(loop_.RunUntil([&] { return !channel_ || !Session().IsStarted() || asked(); }));
            return asked();
        }
        for (int wait = 0; wait < 3 && channel_ && results_.empty(); ++wait) {
            loop_.Advance(12s);
            if (asked()) return true;
        }
        return false;
    }
    /// As the session reads it from the picture's replay extension.
    KORVELPI::WallTime TimeOf(std::uint32_t number) const {
        const std::string extension = ReplayExtension(number, 0, fraction_);
        return KORVELPI::ParseOnvifReplayExtension(KORVELPI::AsBytes(extension), 0xABAC)->time;
    }
    static KORVELPI::WallTime AskedStart(const std::string& play) {
        const std::size_t from = play.find("clock=") + std::string_view("clock=").size();
        return KORVELPI::ParseIso8601OrThrow(play.substr(from, play.find('-', from) - from));
    }
    /// No PLAY asks for what lies before the range, in the range's millisecond, except from a key picture that the
    /// camera sent and the file may hold, to take the replay up there; to a camera that refuses fractions, in the
    /// second of either. What comes before a meeting is not the file's.
    void ExpectEveryPlayWithinItsRange() const {
        using std::chrono::floor;
        const bool wholeSeconds =
            std::ranges::any_of(camera_.statuses, [](const auto& status) { return status.second == 457; });
        std::set<KORVELPI::WallTime> keys;
        for (const KORVELPI::WallTime key : keysSent_) {
            if (rangeFromMeeting_ && key < rangeStart_) continue;
            keys.insert(floor<std::chrono::milliseconds>(key));
            if (wholeSeconds) keys.insert(floor<std::chrono::seconds>(key));
        }
        const KORVELPI::WallTime start =
            wholeSeconds ? floor<std::chrono::seconds>(rangeStart_) : floor<std::chrono::milliseconds>(rangeStart_);
        for (const std::string& request : camera_.Requests()) {
            if (!request.starts_with("PLAY ") || !KORVELPI::Contains(request, "clock=")) continue;
            const KORVELPI::WallTime asked = AskedStart(request);
            EXPECT_TRUE(asked >= start || keys.contains(asked))
                << "asked from " << Nanoseconds(asked).value() << " ns, the range beginning at "
                << Nanoseconds(rangeStart_).value();
        }
    }
    /// Moves the clock through the waits that are left.
    std::optional<EDownloadResult> Result() {
        // The completion waits for the disk to close the file.
        for (int wait = 0; wait < 4; ++wait) {
            ipcam::GetDiskWorker().Finish();
            if (loop_.RunUntil([this] { return !results_.empty(); }, 200ms)) break;
            loop_.Advance(12s);
        }
        if (results_.empty()) return std::nullopt;
        return results_.at(0);
    }
    /// SendPicture makes the pictures of a kind alike, so a torn one differs from the first of its kind.
    static void ExpectEveryPictureWhole() {
        const std::vector<RecordedFrame> frames = ParseRecording(kFile).frames;
        for (std::size_t at = 0; at < frames.size(); ++at) {
            EXPECT_EQ(frames[at].payload, std::ranges::find(frames, frames[at].kind, &RecordedFrame::kind)->payload)
                << at;
        }
    }
    /// Since kStart, so that a failure shows it in figures.
    static std::optional<std::int64_t> Nanoseconds(std::optional<KORVELPI::WallTime> time) {
        if (!time) return std::nullopt;
        return (*time - kStart).count();
    }
    /// The milliseconds of the file's pictures.
    static std::vector<std::uint32_t> TimesOnDisk(const char* path = kFile) {
        _PSFILE file;
        std::vector<std::uint32_t> times;
        if (psfile_open(file, path) != psfile::Result::Ok) return times;
        for (_PSFILE_PACKET packet; psfile_read_packet(file, packet) == psfile::Result::Ok; ++packet.frameNumber) {
            times.push_back(packet.dayMs);
        }
        return times;
    }

    TempDir directory_;
    HostCapture host_;
    EventLoop loop_;
    ScriptedCamera camera_;
    std::optional<KORVELPI::CLive555DownloadChannel> channel_;
    std::vector<EDownloadResult> results_;
    std::uint16_t sequence_ = 0;
    std::uint32_t keyEvery_ = 0;  ///< In pictures; 0 makes only the first a key picture.
    bool marks_ = true;           ///< The camera sets the RTP marker on a picture's last packet.
    std::uint64_t fraction_ = 0;  ///< Of a second, in the replay time's units, on every picture's time.
    KORVELPI::WallTime replayStart_ = kStart;
    KORVELPI::WallTime replayEnd_ = kStart + 2s;
    ipcam::EPieceStart startKind_ = ipcam::EPieceStart::Plain;
    bool meetsNext_ = false;
    std::optional<KORVELPI::WallTime> recordingEnd_;
    std::optional<ipcam::SPieceStart> nextPieceStart_;  ///< As the channel said when it completed.
    KORVELPI::WallTime rangeStart_;                     ///< Of the latest Start.
    bool rangeFromMeeting_ = false;
    std::set<KORVELPI::WallTime> keysSent_;  ///< Since then.
};

TEST_F(Download, EveryPictureIsFiledWithItsOwnTimeAndQuietEndsIt) {
    ::umask(077);
    camera_.tracks += ScriptedCamera::kAudioTrack;
    keyEvery_ = 2;
    Play();
    EXPECT_EQ(camera_.Count("SETUP "), 1);
    EXPECT_EQ(camera_.Count("Range: clock=20260101T000000Z-20260101T000003Z"), 1);
    EXPECT_GT(camera_.Count("Rate-Control: no"), 0);
    SendPictures(4);

    // A quarter of the range came, and the camera went quiet with its connection open: it is asked again on it,
    // from the last key picture.
    loop_.Advance(11s);
    EXPECT_EQ(camera_.Count("PLAY "), 1);
    loop_.Advance(1ms);
    ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count("PLAY ") == 2; }));
    EXPECT_EQ(camera_.Count("Range: clock=20260101T000000.500Z-20260101T000003Z"), 1);
    EXPECT_EQ(camera_.Count("Immediate: yes"), 1);
    EXPECT_EQ(camera_.Count("SETUP "), 1);
    EXPECT_EQ(host_.CountLogs("RimVault - the replay from 127.0.0.1 stopped at 20260101T000000.750Z, short of its end; "
                              "asking again from 20260101T000000.500Z.",
                              LogLevel::Information),
              1);

    // That brought nothing, nor does asking from just after the last picture, nor from the next second, each
    // given a little while after its answer. The range lies inside a recording.
    loop_.Advance(11s);
    loop_.Advance(1ms);
    ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count("PLAY ") == 3; }));
    EXPECT_EQ(camera_.Count("Range: clock=20260101T000000.751Z-20260101T000003Z"), 1);
    loop_.Advance(2s);
    EXPECT_EQ(camera_.Count("PLAY "), 3);
    loop_.Advance(1ms);
    ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count("PLAY ") == 4; }));
    EXPECT_EQ(camera_.Count("Range: clock=20260101T000001Z-20260101T000003Z"), 1);
    EXPECT_EQ(camera_.Count("SETUP "), 1);
    loop_.Advance(2s);
    loop_.Advance(1ms);
    ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count("TEARDOWN ") == 1; }));
    ipcam::GetDiskWorker().Finish();
    loop_.Advance(11s);
    EXPECT_TRUE(results_.empty());
    loop_.Advance(1ms);
    EXPECT_EQ(Result(), EDownloadResult::RtspError);
    EXPECT_EQ(host_.CountLogs("RimVault - the replay from 127.0.0.1 went quiet before its end.", LogLevel::Warning), 1);
    EXPECT_THAT(TimesOnDisk(), ElementsAre(0, 250, 500, 750));

    _PSFILE file;
    _PSFILE_STREAM_DESC stream;
    _PSFILE_PACKET first;
    ASSERT_EQ(psfile_open(file, kFile), psfile::Result::Ok);
    ASSERT_EQ(psfile_get_stream_info(file, 0, stream), psfile::Result::Ok);
    ASSERT_EQ(psfile_read_packet(file, first), psfile::Result::Ok);
    EXPECT_EQ(std::tie(stream.name, stream.id, stream.width16, stream.height16), std::tuple("Gate", 0xE0, 120, 67));
    EXPECT_EQ(std::tie(first.kind, first.channel), std::tuple(psfile::FrameKind::Sync, 3));
    EXPECT_EQ(std::filesystem::status(kFile).permissions(), static_cast<std::filesystem::perms>(0644));
}

TEST_F(Download, ATakeUpFilesWhatFollowsTheLastPictureOnceHoweverTheCameraStopped) {
    enum class Camera { Hangs, GoesQuiet, MarksAndGoesQuiet, RefusesFractions };
    for (const Camera camera :
         {Camera::Hangs, Camera::GoesQuiet, Camera::MarksAndGoesQuiet, Camera::RefusesFractions}) {
        SCOPED_TRACE(static_cast<int>(camera));
        std::filesystem::remove_all("out");
        camera_.statuses.clear();
        keyEvery_ = 2;
        const bool wholeSeconds = camera == Camera::RefusesFractions;
        if (wholeSeconds) camera_.statuses["Range: clock=20260101T000000.500Z"] = 457;
        Play();
        SendPictures(4, camera == Camera::MarksAndGoesQuiet ? kEndOfSection : 0);
        ASSERT_TRUE(EndReplay(camera == Camera::Hangs ? Stop::Hangup : Stop::Quiet));
        // From the last key picture, and for a camera that reads only whole seconds from the second before it.
        EXPECT_EQ(camera_.Count("Range: clock=20260101T000000.500Z-20260101T000003Z"), 1);
        if (wholeSeconds) {
            ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count("PLAY ") == 3; }));
            EXPECT_EQ(camera_.Count("Range: clock=20260101T000000Z-20260101T000003Z"), 2);
        }
        EXPECT_EQ(camera_.Count("SETUP "), camera == Camera::Hangs ? 2 : 1);

        // The camera begins again there, and this time sends the whole range.
        SendPictures(std::vector<std::uint32_t>{wholeSeconds ? 0U : 2U, 3, 4, 5, 6, 7});
        camera_.Hangup();
        EXPECT_EQ(Result(), EDownloadResult::Completed);
        EXPECT_THAT(TimesOnDisk(), ElementsAre(0, 250, 500, 750, 1000, 1250, 1500, 1750));
        EXPECT_EQ(ParseRecording(kFile).frames.size(), 8U);
    }
}

TEST_F(Download, APictureWhoseEndTheCameraDidNotShowIsFiledOnlyWhole) {
    // A camera that sets no markers shows the end of a picture only with the next one. Cut in the middle of the
    // fourth picture, it sends it whole after the take-up; stopped after the fourth at a recording's end, it stops
    // there again.
    enum class Then { SendsOn, StopsAgain };
    recordingEnd_ = kStart + 1s;
    keyEvery_ = 2;
    for (const bool marks : {true, false}) {
        for (const Stop stop : {Stop::Hangup, Stop::Quiet}) {
            for (const Then then : {Then::SendsOn, Then::StopsAgain}) {
                SCOPED_TRACE(testing::Message() << Describe(stop) << (marks ? "with" : "without") << " markers, "
                                                << (then == Then::SendsOn ? "cut, then sends on" : "stops again"));
                std::filesystem::remove_all("out");
                marks_ = marks;
                Play();
                SendPictures(4, 0, then == Then::StopsAgain);
                ASSERT_TRUE(EndReplay(stop));
                if (then == Then::SendsOn) {
                    SendPictures(std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7});
                    // Its last picture may have been cut as well, until the camera stops at it again.
                    if (!marks && EndReplay(Stop::Hangup)) SendPictures(std::vector<std::uint32_t>{6, 7});
                    camera_.Hangup();
                } else {
                    SendPictures(std::vector<std::uint32_t>{2, 3});
                    if (stop == Stop::Hangup) camera_.Hangup();
                }
                EXPECT_EQ(Result(), EDownloadResult::Completed);
                EXPECT_EQ(ParseRecording(kFile).frames.size(), then == Then::SendsOn ? 8U : 4U);
                ExpectEveryPictureWhole();
            }
        }
    }
}

TEST_F(Download, WhatFollowsATornPictureIsFiledOnlyOnceThatPictureHasComeWhole) {
    // Held in the middle of the fourth picture, or after it without a marker to show its end, the camera first sends
    // the rest of its replay, and only then the one that it was asked for. That rest may go on past the range's end,
    // which the take-up has still to reach.
    const struct {
        bool marks;
        std::uint32_t last;  ///< Of the rest, and of the take-up.
        std::uint32_t filed;
    } cases[] = {{true, 7, 7}, {false, 9, 8}};
    keyEvery_ = 2;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.marks ? "torn" : "without markers");
        std::filesystem::remove_all("out");
        marks_ = test.marks;
        Play();
        SendPictures(4, 0, !test.marks);
        ASSERT_TRUE(EndReplay(Stop::Quiet));
        if (test.marks) SendSecondHalf(3);
        SendPictures(Numbers(4, test.last));
        SendPictures(Numbers(2, test.last));
        camera_.Hangup();
        EXPECT_EQ(Result(), EDownloadResult::Completed);
        std::vector<std::uint32_t> times;
        for (const std::uint32_t number : Numbers(0, test.filed)) times.push_back(number * 250);
        EXPECT_THAT(TimesOnDisk(), testing::ElementsAreArray(times));
        ExpectEveryPictureWhole();
    }
}

TEST_F(Download, ATakeUpThatFindsItsSessionGoneIsAskedOnANewConnection) {
    // The camera forgot the session while the replay was quiet: it answers 454, or closes the connection.
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "closes" : "454");
        std::filesystem::remove_all("out");
        host_.Clear();
        Play();
        SendPictures(3);
        camera_.intercept = [&](const std::string& request) {
            if (!request.starts_with("PLAY ") || !KORVELPI::Contains(request, "Immediate: yes")) return false;
            if (closes) camera_.Hangup();
            return closes;
        };
        camera_.statuses["Immediate: yes"] = closes ? 200 : 454;
        ASSERT_TRUE(EndReplay(Stop::Quiet));
        ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count("PLAY ") == 3; }));
        camera_.intercept = nullptr;
        camera_.statuses.clear();
        EXPECT_EQ(camera_.Count("SETUP "), 2);
        EXPECT_EQ(camera_.Count("Range: clock=20260101T000000Z-20260101T000003Z"), 3);
        EXPECT_EQ(host_.CountLogs("RimVault - the session of the replay from 127.0.0.1 is gone; asking again from "
                                  "20260101T000000Z on a new connection."),
                  1);
        SendPictures(8);
        camera_.Hangup();
        EXPECT_EQ(Result(), EDownloadResult::Completed);
        EXPECT_EQ(TimesOnDisk().size(), 8U);
    }
}

TEST_F(Download, PicturesThatTheCameraSendsBeforeItAnswersAreFiledOnceAndWhole) {
    // Asked again after a silence, it first sends more pictures, of the old replay or of the new one, and only then
    // its answer; which may land between the two packets of a picture.
    for (const bool answersInAPicture : {false, true}) {
        SCOPED_TRACE(answersInAPicture);
        std::filesystem::remove_all("out");
        Play();
        SendPictures(3);
        camera_.intercept = [&](const std::string& request) {
            if (request.starts_with("PLAY ")) {
                SendPicture(3);
                SendPicture(4, 0, "body", !answersInAPicture);
            }
            return false;
        };
        ASSERT_TRUE(EndReplay(Stop::Quiet));
        camera_.intercept = nullptr;
        if (answersInAPicture) {
            SendSecondHalf(4);
            SendPictures(std::vector<std::uint32_t>{5, 6, 7});
        } else {
            SendPictures(8);
        }
        camera_.Hangup();
        EXPECT_EQ(Result(), EDownloadResult::Completed);
        EXPECT_THAT(TimesOnDisk(), ElementsAre(0, 250, 500, 750, 1000, 1250, 1500, 1750));
        ExpectEveryPictureWhole();
    }
}

TEST_F(Download, AnAskAgainThatTheCameraNeverAnswersIsNoSuccessEvenNearTheRecordingsEnd) {
    // Whole, had the camera answered and sent nothing: the last of four pictures lies within 3 s of the end.
    replayEnd_ = kStart + 5s;
    recordingEnd_ = kStart + 3s;
    for (const int status : {503, ScriptedCamera::kSilence}) {
        SCOPED_TRACE(status);
        std::filesystem::remove_all("out");
        camera_.statuses.clear();
        Play();
        SendPictures(4);
        camera_.statuses["DESCRIBE "] = status;
        camera_.Hangup();
        ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count("DESCRIBE ") == 2; }));
        EXPECT_EQ(Result(), EDownloadResult::RtspError);
        EXPECT_EQ(camera_.Count("PLAY "), 1);
        EXPECT_EQ(TimesOnDisk().size(), 4U);
        camera_.Hangup();
    }
}

TEST_F(Download, ARangeFromAMeetingBeginsWithItsKeyPictureWhereverTheCameraBegins) {
    // The key picture lies 400 µs after 1.25 s. Asked from its millisecond, the camera begins at the key picture
    // before; one that reads only whole seconds is asked from the second and begins there.
    constexpr const char* kFileOfTheMeeting = "out/2026/01/01/00/0001-00410103e.ps";
    startKind_ = ipcam::EPieceStart::Meeting;
    keyEvery_ = 5;
    fraction_ = k400Microseconds;
    replayStart_ = kStart + 1250ms + 400us;
    replayEnd_ = kStart + 3s;
    for (const bool wholeSeconds : {false, true}) {
        SCOPED_TRACE(wholeSeconds ? "whole seconds" : "milliseconds");
        std::filesystem::remove_all("out");
        camera_.statuses.clear();
        if (wholeSeconds) camera_.statuses["Range: clock=20260101T000001.250Z"] = 457;
        Play();
        if (wholeSeconds) {
            ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count("PLAY ") == 2; }));
            EXPECT_EQ(camera_.Count("Range: clock=20260101T000001Z-20260101T000004Z"), 1);
        } else {
            EXPECT_EQ(camera_.Count("Range: clock=20260101T000001.250Z-20260101T000004Z"), 1);
        }
        SendPictures(Numbers(wholeSeconds ? 4 : 0, 13));
        camera_.Hangup();
        EXPECT_EQ(Result(), EDownloadResult::Completed);
        EXPECT_THAT(FindFiles("out"), ElementsAre(kFileOfTheMeeting, std::string(kFileOfTheMeeting) + "i"));
        EXPECT_THAT(TimesOnDisk(kFileOfTheMeeting), ElementsAre(1250, 1500, 1750, 2000, 2250, 2500, 2750));
        if (std::filesystem::exists(kFileOfTheMeeting)) {
            EXPECT_EQ(ParseRecording(kFileOfTheMeeting).frames.at(0).kind, static_cast<int>(psfile::FrameKind::Sync));
        }
    }
}

TEST_F(Download, WithNothingFiledATakeUpLogsTheLastPictureShownOrTheRangesStart) {
    // The range's first picture comes torn, and the camera has nothing more; or, asked for a range after the last
    // picture of the piece before, it sends that piece's pictures again for every ask. It hangs up after each.
    const std::string stopped = "RimVault - the replay from 127.0.0.1 stopped at ";
    const std::string lost = "RimVault - the connection to 127.0.0.1 was lost during a download.";
    const struct {
        ipcam::EPieceStart kind;
        KORVELPI::WallTime start;
        std::vector<std::uint32_t> pictures;
        bool resends;
        std::vector<std::string> lines;
    } cases[] = {
        {ipcam::EPieceStart::Plain,
         kStart + 1s,
         {4},
         false,
         {stopped + "20260101T000001Z, short of its end; asking again from 20260101T000001Z.",
          stopped + "20260101T000001Z, short of its end; asking again from 20260101T000002Z.", lost}},
        {ipcam::EPieceStart::AfterLastPicture,
         kStart + 1250ms + 1ns,
         Numbers(0, 5),
         true,
         {stopped + "20260101T000001.250Z, short of its end; asking again from 20260101T000002Z.",
          stopped + "20260101T000001.250Z, short of its end; asking again from 20260101T000003Z.", lost}},
    };
    keyEvery_ = 4;
    replayEnd_ = kStart + 3s;
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.kind));
        std::filesystem::remove_all("out");
        host_.Clear();
        startKind_ = test.kind;
        replayStart_ = test.start;
        Play();
        SendPictures(test.pictures, 0, test.resends);
        for (int ask = 0; ask < 4 && EndReplay(Stop::Hangup); ++ask) {
            if (test.resends) SendPictures(test.pictures);
        }
        EXPECT_EQ(Result(), EDownloadResult::RtspError);
        std::vector<std::string> lines;
        for (const std::string& line : host_.Logs()) {
            if (line.starts_with("RimVault - the ")) lines.push_back(line);
        }
        EXPECT_THAT(lines, testing::ElementsAreArray(test.lines));
        EXPECT_THAT(FindFiles("."), testing::Not(testing::Contains(testing::HasSubstr(".ps"))));
    }
}

TEST_F(Download, PicturesWithoutAReplayTimeCountAsNone) {
    Play();
    camera_.SendPayloads({h264::Slice(h264::I), h264::Slice(h264::P), h264::Slice(h264::P)});
    SendPictures(0);
    WaitOutBothQuietTimes();
    EXPECT_EQ(Result(), EDownloadResult::NoFrames);
    EXPECT_FALSE(std::filesystem::exists("out"));
}

TEST_F(Download, ARefusalAndAFailingDiskEndItWithoutWaiting) {
    camera_.statuses["SETUP "] = 461;
    Start();
    EXPECT_EQ(Result(), EDownloadResult::RtspError);
    EXPECT_EQ(host_.CountLogs("RimVault - [461] ", LogLevel::Warning), 1);
    camera_.statuses.clear();

    WriteFile("out", "");
    Play();
    SendPictures(2);
    EXPECT_EQ(Result(), EDownloadResult::SinkOpenFailed);
    std::filesystem::remove("out");

    const FileSizeLimit limit(50'000);
    Play();
    for (std::uint32_t number = 0; number < 3; ++number) SendPicture(number, 0, std::string(30'000, 'x'));
    EXPECT_EQ(Result(), EDownloadResult::SinkWriteFailed);
    EXPECT_THAT(TimesOnDisk(), ElementsAre(0));
}

TEST_F(Download, ARetryReplacesItsEarlierFileOnlyWithOneThatHoldsAllOfIt) {
    constexpr std::size_t kPicture = 30'000;
    // The first attempt has room for three pictures, the retry for none, two or all five.
    const struct {
        rlim_t room;
        std::vector<std::uint32_t> kept;
    } retries[] = {
        {10'000, {0, 250, 500}},
        {70'000, {0, 250, 500}},
        {RLIM_INFINITY, {0, 250, 500, 750, 1000}},
    };
    recordingEnd_ = kStart + 1s;
    for (const auto& retry : retries) {
        SCOPED_TRACE(retry.room);
        std::filesystem::remove_all("out");
        for (const rlim_t room : {rlim_t{100'000}, retry.room}) {
            SCOPED_TRACE(room);
            const FileSizeLimit limit(room);
            Play();
            // The last waits for a later picture to end it, or for the end of the download; it ends the recording, so
            // a download that files it is whole.
            for (std::uint32_t number = 0; number < 5; ++number) SendPicture(number, 0, std::string(kPicture, 'x'));
            if (room == RLIM_INFINITY) {
                ASSERT_TRUE(loop_.RunUntil([this] { return IsDrained(); }));
                EndReplay(Stop::Quiet);
            }
            EXPECT_EQ(Result(), room == RLIM_INFINITY ? EDownloadResult::Completed : EDownloadResult::SinkWriteFailed);
            ipcam::GetDiskWorker().Finish();
        }
        EXPECT_THAT(TimesOnDisk(), testing::ElementsAreArray(retry.kept));
        EXPECT_EQ(ParseRecording(kFile).frames.size(), retry.kept.size());
        EXPECT_THAT(FindFiles("out"), ElementsAre(kFile, std::string(kFile) + "i"));
    }
}

TEST_F(Download, AStalledDiskPausesItAndDestructionStillFinishesTheFile) {
    constexpr std::uint32_t kPlenty = 200;
    std::promise<void> diskReady;
    replayEnd_ = kStart + 1min;
    ipcam::GetDiskWorker().Post([&] { diskReady.get_future().wait(); });
    Play();
    const auto isPaused = [this] {
        KORVELPI::DescriptorSet descriptors;
        Session().FdSet(descriptors);
        return descriptors.Empty();
    };
    std::uint32_t sent = 0;
    while (sent < kPlenty && !isPaused()) {
        SendPicture(sent++, 0, std::string(30'000, 'x'));
        loop_.Pass();
    }
    EXPECT_LT(sent, kPlenty);
    WaitOutBothQuietTimes();
    EXPECT_TRUE(Session().IsStarted());

    channel_.reset();
    diskReady.set_value();
    ipcam::GetDiskWorker().Finish();
    EXPECT_GE(TimesOnDisk().size(), (2U << 20) / 30'000);
    EXPECT_TRUE(loop_.RunUntil([this] { return camera_.Count("TEARDOWN ") == 1; }));
    EXPECT_TRUE(results_.empty());
}

TEST_F(Download, OptionsOfOtherChannelsAndOfTheWrongTypeAreRefused) {
    Start();
    EXPECT_EQ(channel_->SetOption(EChannelOption::PutString, std::string()), ipcam::EOptionResult::Unsupported);
    EXPECT_EQ(channel_->SetOption(EChannelOption::ReplayEnd, 5), ipcam::EOptionResult::WrongType);
}

}  // namespace
}  // namespace test
