/*
 * Drives the search for recordings and their download in pieces against a fake device and a mock
 * engine. A search sends a timeline request; its answer leads to a reservation request to the
 * engine, and StartDownload, which the fixture calls in the engine's place, opens a channel for
 * the first piece. Completing that channel opens the next one, until the operation is reported as
 * completed, failed or not filled. The operation object is shared throughout: the protocol moves
 * its gap start and seam forward as pieces end, and a later search goes on from there.
 */
#include "rimvault/ordex2/StorageProtocol.h"

#include <fmt/core.h>

#include "Partners.h"
#include "ipcam/http/DeviceCredentials.h"
#include "ipcam/http/DeviceEndpoint.h"
#include "support/MockEngine.h"

namespace test {
namespace {

using ipcam::EChannelOption;
using ipcam::EDownloadResult;
using testing::_;
using testing::ElementsAre;

// Gives one listing entry on the day that these tests use. The number keeps several recordings of
// one channel apart; two with the same number would repeat the same keys.
std::string Recording(int channel, const std::string& start, const std::string& end, int number = 1) {
    return fmt::format(
        "Channel.{0}.Result.{3}.StartTime=2026-12-19 {1}\r\nChannel.{0}.Result.{3}.EndTime=2026-12-19 {2}\r\n", channel,
        start, end, number);
}

class StorageProtocol : public testing::Test {
protected:
    StorageProtocol() { Create(false); }

    void Create(bool cameraTimeZone) {
        // Replaces the protocol, ending the former one first. Each new one sends a view request at
        // once, which is why the first test finds a request before it has searched for anything.
        protocol_.emplace(ipcam::SDeviceCredentials("user", "secret"), ipcam::SDeviceEndpoint("camera", 0, 80), engine_,
                          cameraTimeZone, device_);
    }
    void Search(const std::string& reply) {
        protocol_->Search(operation_);
        // The answer is handled before this returns, so a test can check the outcome on its next
        // line.
        device_.requests.back().answer(reply);
    }
    void Download(const std::string& timeline) {
        // Has to be set before the search, because the request for space is made while the
        // timeline is being answered. The timelines passed here must therefore come to 1 GiB.
        EXPECT_CALL(engine_, OnReservationRequest(operation_->guid, 1));
        Search(timeline);
        protocol_->StartDownload(operation_);
    }
    /// Ends the running piece, and gives its input, path and range, the end of its recording, and the gap's start
    /// after it.
    std::string EndPiece(EDownloadResult result = EDownloadResult::Completed) {
        // Lets a test show that no piece follows the last one.
        if (!device_.channel) return "none";
        // Cuts the time of day out of the text: 2026-12-19T10:05:00Z gives 10:05:00. A fraction of
        // a second is lost, so tests that care about it compare the times themselves.
        const auto clock = [](const std::any& time) {
            return KORVELPI::FormatIso8601Utc(std::any_cast<KORVELPI::WallTime>(time)).substr(11, 8);
        };
        // A copy, because the completion may put another channel in place of this one while its
        // function is still running, and the options are read afterwards.
        FakeChannel channel = *device_.channel;
        channel.completion(result);
        // The gap's start is read after the completion and so shows where this piece moved it,
        // while the other times are those the piece was opened with.
        return fmt::format("{} {} {}-{} ends {} {}", channel.input, channel.path,
                           clock(channel.options[EChannelOption::ReplayStart]),
                           clock(channel.options[EChannelOption::ReplayEnd]),
                           clock(channel.options[EChannelOption::RecordingEnd]), clock(operation_->gapStart));
    }

    // Strict, so an engine call that a test does not expect fails it. Several tests rely on this
    // alone to show that something is not reported.
    testing::StrictMock<MockEngine> engine_;
    BackfillDevice device_;
    // The gap that the tests start from, 30 minutes and 15 seconds long. The pointer is constant
    // but the operation is not: pieces move its start, and tests put it back between cases.
    const ipcam::RetrieveOperationPtr operation_ = std::make_shared<ipcam::SRetrieveOperation>(
        ipcam::SRetrieveOperation{.guid = ipcam::MakeRandomGuid(),
                                  .gapStart = At("10:00:00"),
                                  .gapEnd = At("10:30:15"),
                                  .state = ipcam::SRetrieveOperation::State::Running});
    // Declared last and so destroyed first, while the engine and the device that it refers to
    // still exist.
    std::optional<KORVELPI::ordex2::CStorageOrdex2Protocol> protocol_;
};

TEST_F(StorageProtocol, ACameraIsAnnouncedWhenItRecordsInUtc) {
    EXPECT_EQ(device_.requests.at(0).url, "qvx-cgi/recording.cgi?msubmenu=storage&action=view");
    // Holds for one call, over both answers below and the second protocol too. With the camera's
    // time zone in use a recording camera gives a log line instead, and a further announcement
    // would fail here.
    EXPECT_CALL(engine_, OnDeviceRecording(ipcam::SDeviceKey{1, kOwnId}));
    device_.requests[0].answer("Enable=False\r\n");
    EXPECT_FALSE(device_.requests[0].fail) << "the device repeats only a view without a failure handler";
    device_.requests[0].answer("Channel.0.Enable=True\r\n");

    Create(true);
    device_.requests.at(1).answer("Enable=True\r\n");
    EXPECT_THAT(device_.logs, ElementsAre("75 RimVault - Not supported with camera override"));
}

TEST_F(StorageProtocol, ARecordingIsDownloadedInPieces) {
    Download(Recording(0, "09:50:00", "10:12:00"));
    // The timeline is asked for up to 10:30:16, a second past the gap's end at 10:30:15.
    EXPECT_EQ(device_.requests.back().url,
              "qvx-cgi/recording.cgi?msubmenu=timeline&action=view&Type=All"
              "&FromDate=2026-12-19%2010:00:00&ToDate=2026-12-19%2010:30:16");
    EXPECT_THAT(device_.logs,
                ElementsAre("25  RimVault found 1 recordings between 2026-12-19T09:50:00Z and 2026-12-19T10:12:00Z",
                            "25 RimVault - filling gap from 2026-12-19T10:00:00Z to 2026-12-19T10:05:00Z"));
    // The port for the replay is not the 80 of the endpoint that the protocol was created with.
    EXPECT_EQ(std::any_cast<std::uint16_t>(device_.channel->options[EChannelOption::Port]), 8554);
    EXPECT_EQ(std::any_cast<std::string>(device_.channel->options[EChannelOption::Password]), "secret");
    // The recording's own start, although it lies ten minutes before the gap and the piece begins
    // at 10:00:00.
    EXPECT_EQ(std::any_cast<KORVELPI::WallTime>(device_.channel->options[EChannelOption::LatestRecordingStart]),
              At("09:50:00"));

    // Pieces are five minutes long, and the gap's start follows the end of each. The last one runs
    // to 10:12:01, a second past the recording's listed end.
    EXPECT_EQ(EndPiece(), "0 recording/play.smp 10:00:00-10:05:00 ends 10:12:00 10:05:00");
    EXPECT_EQ(EndPiece(), "0 recording/play.smp 10:05:00-10:10:00 ends 10:12:00 10:10:00");
    // Set just before the last piece ends, so that a completion reported after an earlier piece
    // would fail the test.
    EXPECT_CALL(engine_, OnOperationCompleted(operation_));
    EXPECT_EQ(EndPiece(), "0 recording/play.smp 10:10:00-10:12:01 ends 10:12:00 10:12:01");
    EXPECT_EQ(EndPiece(), "none");
}

TEST_F(StorageProtocol, EachStretchOfRecordingsHasPiecesOfItsOwnThatEndASecondAfterIt) {
    struct Case {
        std::string timeline;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        // The storage breaks, in a listing that begins with the later recording.
        {Recording(0, "10:06:00", "10:14:30", 2) + Recording(0, "09:50:00", "10:03:00"),
         {"10:00:00-10:03:01 ends 10:03:00 10:03:01", "10:06:00-10:11:00 ends 10:14:30 10:11:00",
          "10:11:00-10:14:31 ends 10:14:30 10:14:31"}},
        // The next recording begins within the second that may still belong to the first: the camera holds them
        // as one, and may stop at the first one's end, which the channel takes up.
        {Recording(0, "09:50:00", "10:03:00") + Recording(0, "10:03:00", "10:04:00", 2),
         {"10:00:00-10:04:01 ends 10:04:00 10:04:01"}},
        // One that runs past the gap's end is cut there.
        {Recording(0, "10:28:00", "11:00:00"), {"10:28:00-10:30:15 ends 11:00:00 10:30:15"}},
        // An event listed inside a continuous recording leaves the rest to it, and so does one of the same start.
        {Recording(0, "09:00:00", "11:00:00") + Recording(0, "10:10:00", "10:11:00", 2) +
             Recording(0, "10:10:00", "10:10:30", 3),
         {"10:00:00-10:05:00 ends 11:00:00 10:05:00", "10:05:00-10:10:00 ends 11:00:00 10:10:00",
          "10:10:00-10:15:00 ends 11:00:00 10:15:00", "10:15:00-10:20:00 ends 11:00:00 10:20:00",
          "10:20:00-10:25:00 ends 11:00:00 10:25:00", "10:25:00-10:30:00 ends 11:00:00 10:30:00",
          "10:30:00-10:30:15 ends 11:00:00 10:30:15"}},
        // Five minutes would leave one second for a piece of its own.
        {Recording(0, "09:00:00", "10:05:00"),
         {"10:00:00-10:02:30 ends 10:05:00 10:02:30", "10:02:30-10:05:01 ends 10:05:00 10:05:01"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.timeline);
        // The case before moved the start to the end of its last piece, so it is put back.
        operation_->gapStart = At("10:00:00");
        Download(test.timeline);
        for (std::size_t piece = 0; piece < test.pieces.size(); ++piece) {
            // The completion may come with the last piece of the case and not sooner.
            if (piece + 1 == test.pieces.size()) EXPECT_CALL(engine_, OnOperationCompleted(operation_));
            EXPECT_EQ(EndPiece(), "0 recording/play.smp " + test.pieces[piece]);
        }
        EXPECT_EQ(EndPiece(), "none");
    }
}

TEST_F(StorageProtocol, PiecesOfAStretchMeetWhereTheChannelSaysTheNextBegins) {
    // Each piece cut inside the stretch goes on to a key picture, or files up to its last picture, and the next begins
    // there, with its fraction and, after the last picture, the interval of the pictures before; the gap's last piece
    // ends where the gap does, whatever its channel says.
    const ipcam::EPieceStart meeting = ipcam::EPieceStart::Meeting;
    const ipcam::EPieceStart after = ipcam::EPieceStart::AfterLastPicture;
    const struct {
        KORVELPI::WallTime start;
        KORVELPI::WallTime end;
        ipcam::EPieceStart kind;
        bool meetsNext;
        ipcam::SPieceStart next;
        KORVELPI::WallTime gapStart;
    } pieces[] = {
        {At("10:00:00"),
         At("10:05:00"),
         ipcam::EPieceStart::Plain,
         true,
         {At("10:05:00.2504"), meeting},
         At("10:05:00.2504")},
        {At("10:05:00.2504"), At("10:10:00"), meeting, true, {At("10:10:01.5"), after, 2s}, At("10:10:01.5")},
        {At("10:10:01.5"), At("10:12:01"), after, false, {At("10:12:01.25"), meeting}, At("10:12:01")},
    };
    Download(Recording(0, "09:50:00", "10:12:00"));
    for (const auto& piece : pieces) {
        SCOPED_TRACE(KORVELPI::FormatIso8601Utc(piece.start));
        ASSERT_TRUE(device_.channel);
        // Must be set before the completion runs, which is when the protocol takes the next start
        // from the channel.
        device_.channel->nextPieceStart = piece.next;
        // The completion replaces the channel.
        FakeChannel channel = *device_.channel;
        const auto time = [&](EChannelOption key) { return std::any_cast<KORVELPI::WallTime>(channel.options[key]); };
        EXPECT_EQ(time(EChannelOption::ReplayStart), piece.start);
        EXPECT_EQ(time(EChannelOption::ReplayEnd), piece.end);
        EXPECT_EQ(std::any_cast<ipcam::EPieceStart>(channel.options[EChannelOption::ReplayStartKind]), piece.kind);
        EXPECT_EQ(std::any_cast<bool>(channel.options[EChannelOption::ReplayMeetsNext]), piece.meetsNext);
        // The interval is handed on just for a start after the last picture; a plain start or one
        // at a key picture goes without the option.
        EXPECT_EQ(channel.options.contains(EChannelOption::ReplayShownInterval), piece.kind == after);
        if (piece.kind == after) {
            EXPECT_EQ(std::any_cast<std::chrono::nanoseconds>(channel.options[EChannelOption::ReplayShownInterval]),
                      2s);
        }
        if (!piece.meetsNext) EXPECT_CALL(engine_, OnOperationCompleted(operation_));
        channel.completion(EDownloadResult::Completed);
        EXPECT_EQ(operation_->gapStart, piece.gapStart);
        // Where the gap's start lies inside the stretch, its channel's next piece begins there as they met.
        const auto seam =
            piece.meetsNext ? std::optional(ipcam::SRetrieveOperation::SSeam{0, piece.next}) : std::nullopt;
        EXPECT_EQ(operation_->seam, seam);
    }
    EXPECT_EQ(EndPiece(), "none");
}

TEST_F(StorageProtocol, TheGapsLastPieceTakesTheWholeSecondInWhichTheCameraCameBack) {
    // The gap ends with the camera's first live picture, anywhere in its second; saved, its end keeps the second.
    for (const char* end : {"10:30:15.4", "10:30:15"}) {
        SCOPED_TRACE(end);
        operation_->gapStart = At("10:28:00");
        operation_->gapEnd = At(end);
        Download(Recording(0, "10:20:00", "11:00:00"));
        ASSERT_TRUE(device_.channel);
        // Both ends give the same piece: 10:30:15.4 and 10:30:15 are each taken to the last
        // nanosecond of their second. The check compares the times directly, since EndPiece would
        // show 10:30:15 with or without the rest.
        EXPECT_EQ(std::any_cast<KORVELPI::WallTime>(device_.channel->options[EChannelOption::ReplayEnd]),
                  At("10:30:16") - 1ns);
        EXPECT_CALL(engine_, OnOperationCompleted(operation_));
        EXPECT_EQ(EndPiece(), "0 recording/play.smp 10:28:00-10:30:15 ends 11:00:00 10:30:15");
        EXPECT_EQ(EndPiece(), "none");
    }
}

TEST_F(StorageProtocol, ARetryBeginsOnlyTheChannelWhosePiecesMetAtTheGapsStartThereAsTheyMetWhereverItIsListed) {
    // The gap's start moved to where channel 1's pieces met, which a restart keeps to the second. The other channel is
    // fetched again from there as an ordinary piece. A state saved before seams were kept gives the seam to the
    // channel listed last, and its time in whole seconds.
    using ipcam::EPieceStart;
    struct Expected {
        std::uint32_t input;
        KORVELPI::WallTime start;
        EPieceStart kind;
    };
    // With the second added, each channel has from 10:05:00 to 10:09:31 to fetch. That is less
    // than five minutes, so each gives a single piece and the pieces show the order of the
    // channels.
    const std::string zero = Recording(0, "09:00:00", "10:09:30");
    const std::string one = Recording(1, "09:00:00", "10:09:30");
    const KORVELPI::WallTime second = At("10:05:00");
    const KORVELPI::WallTime met = At("10:05:00.2504");
    // The expected pieces follow the order of the listing, not the channel numbers. In the last
    // case the seam names no channel, so it goes to channel 0, which is listed second.
    const struct {
        std::string timeline;
        ipcam::SRetrieveOperation::SSeam seam;
        std::vector<Expected> pieces;
    } cases[] = {
        {zero + one,
         {1, {met, EPieceStart::Meeting}},
         {{0, second, EPieceStart::Plain}, {1, met, EPieceStart::Meeting}}},
        {one + zero,
         {1, {met, EPieceStart::Meeting}},
         {{1, met, EPieceStart::Meeting}, {0, second, EPieceStart::Plain}}},
        {one + zero,
         {1, {met, EPieceStart::AfterLastPicture, 5s}},
         {{1, met, EPieceStart::AfterLastPicture}, {0, second, EPieceStart::Plain}}},
        {one + zero,
         {std::nullopt, {second, EPieceStart::AfterLastPicture}},
         {{1, second, EPieceStart::Plain}, {0, second, EPieceStart::AfterLastPicture}}},
    };
    device_.inputs = 2;
    // Earlier than the gap's start below, as it is once pieces have moved that start.
    operation_->firstGapStart = At("10:00:00");
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.timeline << " " << test.seam.channel.value_or(99));
        operation_->gapStart = second;
        operation_->seam = test.seam;
        Download(test.timeline);
        for (const Expected& piece : test.pieces) {
            ASSERT_TRUE(device_.channel);
            FakeChannel channel = *device_.channel;
            EXPECT_EQ(channel.input, piece.input);
            EXPECT_EQ(std::any_cast<KORVELPI::WallTime>(channel.options[EChannelOption::ReplayStart]), piece.start);
            EXPECT_EQ(std::any_cast<EPieceStart>(channel.options[EChannelOption::ReplayStartKind]), piece.kind);
            // The third case carries 5 s and hands them on. The fourth begins after a last picture
            // too, but no interval is known, so the option has to be missing.
            const bool interval = piece.kind == EPieceStart::AfterLastPicture && test.seam.start.interval;
            EXPECT_EQ(channel.options.contains(EChannelOption::ReplayShownInterval), interval);
            if (&piece == &test.pieces.back()) EXPECT_CALL(engine_, OnOperationCompleted(operation_));
            channel.completion(EDownloadResult::Completed);
        }
        EXPECT_EQ(EndPiece(), "none");
    }
}

TEST_F(StorageProtocol, OnlyTheBanksChannelsAreTakenAndOnlyTheLastMovesTheGap) {
    // Bank 1 begins at channel 4, and with two inputs it takes channels 4 and 5 as inputs 0 and 1.
    // Channels 0, 6 and 8 are listed to be left out.
    device_.bank = 1;
    device_.inputs = 2;
    std::string timeline;
    for (const int channel : {0, 4, 5, 6, 8}) timeline += Recording(channel, "09:00:00", "10:09:30");
    Download(timeline);
    // The gap's start stays at 10:00:00 while channel 4 is fetched, because channel 5 still needs
    // everything from there. It moves once the last channel's pieces end; moving it sooner would
    // lose channel 5's part on a retry.
    EXPECT_EQ(EndPiece(), "0 4/recording/play.smp 10:00:00-10:05:00 ends 10:09:30 10:00:00");
    EXPECT_EQ(EndPiece(), "0 4/recording/play.smp 10:05:00-10:09:31 ends 10:09:30 10:00:00");
    EXPECT_EQ(EndPiece(), "1 5/recording/play.smp 10:00:00-10:05:00 ends 10:09:30 10:05:00");
    EXPECT_CALL(engine_, OnOperationFailed(operation_, "downloading", 5));
    // A failed piece leaves the gap's start at its own beginning, 10:05:00, so that a retry
    // fetches it again.
    EXPECT_EQ(EndPiece(EDownloadResult::NoFrames), "1 5/recording/play.smp 10:05:00-10:09:31 ends 10:09:30 10:05:00");

    // With a single input the path still names the channel, as the bank does not begin at channel
    // 0.
    device_.inputs = 1;
    Download(timeline);
    EXPECT_EQ(device_.channel->path, "4/recording/play.smp");
}

TEST_F(StorageProtocol, ACameraThatCannotNameItsChannelsFillsItsFirstAndReportsTheRestNotFilled) {
    device_.inputs = 2;
    device_.namesChannels = false;
    // The channel that cannot be replayed is listed first, so the protocol has to pick channel 0
    // and not simply the first entry.
    const std::string timeline = Recording(1, "09:00:00", "10:09:30") + Recording(0, "09:00:00", "10:09:30");
    Download(timeline);
    // The gap stays, so that a retry finds the channel that is left out again.
    EXPECT_EQ(EndPiece(), "0 recording/play.smp 10:00:00-10:05:00 ends 10:09:30 10:00:00");
    const std::string unfilled = "left the gap unfilled on channel 1, which this camera cannot replay";
    // Takes the place of the completion, and comes after channel 0 has been fetched to its end.
    EXPECT_CALL(engine_, OnOperationNotFilled(operation_, unfilled));
    EXPECT_EQ(EndPiece(), "0 recording/play.smp 10:05:00-10:09:31 ends 10:09:30 10:00:00");
    EXPECT_EQ(EndPiece(), "none");

    // With nothing that it could fetch, it asks for no space.
    EXPECT_CALL(engine_, OnOperationNotFilled(operation_,
                                              "left the gap unfilled on channels 1, 3, which this camera "
                                              "cannot replay"));
    device_.inputs = 4;
    // Uses Search and not Download, since Download would expect a request for space. The strict
    // engine fails the test if one is made.
    Search(Recording(1, "09:00:00", "10:10:00") + Recording(3, "09:00:00", "10:10:00"));
}

TEST_F(StorageProtocol, EverySearchIsAnswered) {
    EXPECT_CALL(engine_, OnOperationCompleted(operation_)).Times(2);
    // An empty listing leaves nothing to fetch, which completes the operation. So does the next
    // one, whose recording is on a channel that this device does not have as an input.
    Search("");
    Search(Recording(1, "10:00:00", "10:10:00"));

    EXPECT_CALL(engine_, OnOperationFailed(operation_, "searching", 0));
    // A listing that cannot be read fails with the code 0, while a failed request passes its own
    // code on, here 500.
    Search(Recording(0, "ten", "10:10:00"));
    EXPECT_THAT(device_.logs, ElementsAre("75 ORDEX2 storage parsing error timestamp not ISO 8601 format"));
    EXPECT_CALL(engine_, OnOperationFailed(operation_, "searching", 500));
    device_.requests.back().fail(500);

    // 1000 s at these rates are 1.4 and 1.6 GiB; a recording without a start is counted from the gap's.
    EXPECT_CALL(engine_, OnReservationRequest(_, 1));
    // The size is rounded to the nearest GiB, so 1.4 asks for 1 and 1.6 for 2. The last listing
    // has no start, and 10:00:00 to 10:16:40 makes the same 1000 s.
    device_.bytesPerSecond = 1'503'238;
    Search(Recording(0, "10:00:00", "10:16:40"));
    EXPECT_CALL(engine_, OnReservationRequest(_, 2));
    device_.bytesPerSecond = 1'717'987;
    Search("Channel.0.Result.1.EndTime=2026-12-19 10:16:40\r\n");
}

TEST_F(StorageProtocol, TheReservationCountsOnlyWhatLiesInTheGap) {
    struct Case {
        KORVELPI::WallTime gapEnd;
        std::uint64_t bytesPerSecond;
        std::string timeline;
        std::uint32_t gigabytes;
    };
    // The first case comes to a small part of a GiB and still asks for 1, so the size is not
    // rounded down to nothing. In the second the channels are added up: 10:00:00 to 10:02:08 and
    // 10:28:07 to 10:30:15 make 256 s, or 4 GiB.
    const Case cases[] = {
        // 60 s at 1920 x 1080 and 30 pictures a second are 7,464,960 bytes; the fortnight would be 150 GiB.
        {At("10:01:00"), 124'416,
         "Channel.0.Result.1.StartTime=2026-12-05 10:00:00\r\nChannel.0.Result.1.EndTime=2026-12-20 10:00:00\r\n", 1},
        // A GiB each 64 s, and 128 s of each recording in the gap.
        {At("10:30:15"), 1 << 24, Recording(0, "09:00:00", "10:02:08") + Recording(1, "10:28:07", "12:00:00"), 4},
    };
    device_.inputs = 2;
    for (const Case& test : cases) {
        operation_->gapEnd = test.gapEnd;
        device_.bytesPerSecond = test.bytesPerSecond;
        EXPECT_CALL(engine_, OnReservationRequest(_, test.gigabytes));
        Search(test.timeline);
    }
}

// There are hardly any checks to see here: apart from the space that Download expects, any call to
// the strict engine fails the test.
TEST_F(StorageProtocol, WhatComesLateIsIgnored) {
    const std::string timeline = Recording(0, "10:00:00", "10:10:00");
    Download(timeline);
    // Takes the download's data away from the operation while its channel is open. The completion,
    // a repeated answer and a failure that follow must then report nothing.
    operation_->protocolData.reset();
    EndPiece(EDownloadResult::RtspError);
    device_.requests.back().answer(timeline);
    device_.requests.back().fail(500);

    protocol_->Search(operation_);
    // Interrupted between the request and its answer, so the recordings that arrive must not lead
    // to a request for space.
    operation_->state = ipcam::SRetrieveOperation::State::Interrupted;
    device_.requests.back().answer(timeline);
    // The device still holds the handlers of the last request. Calling them now must not reach
    // into the destroyed protocol.
    protocol_.reset();
    device_.requests.back().answer(timeline);
    device_.requests.back().fail(500);
}

TEST_F(StorageProtocol, ACancelledPieceFailsTheOperationAtItsEnd) {
    Download(Recording(0, "10:00:00", "10:10:00"));
    // Lets the running piece go on to its end. Although that piece completes, the operation then
    // fails with the code 0, and the gap's start stays at 10:00:00 instead of moving to 10:05:00.
    protocol_->Cancel(false);
    EXPECT_CALL(engine_, OnOperationFailed(operation_, "downloading", 0));
    EXPECT_EQ(EndPiece(), "0 recording/play.smp 10:00:00-10:05:00 ends 10:10:00 10:00:00");
}

TEST_F(StorageProtocol, AStopANewSearchAndDestructionEndTheDownload) {
    // Expected once over all three ways of ending; a new search and the destruction must not
    // report the device as disabled.
    EXPECT_CALL(engine_, OnDeviceDisabled(1));
    // The destruction has to come last, because the loop calls Download before each of these and
    // nothing creates the protocol again.
    const std::function<void()> ends[] = {[this] { protocol_->Cancel(true); },
                                          [this] { protocol_->Search(operation_); }, [this] { protocol_.reset(); }};
    for (const auto& end : ends) {
        Download(Recording(0, "10:00:00", "10:10:00"));
        // A weak pointer, so that the test does not keep the channel alive itself. The check
        // before the end shows that a channel was open, without which the one after it would prove
        // nothing.
        const std::weak_ptr<FakeChannel> channel = device_.channel;
        ASSERT_FALSE(channel.expired());
        end();
        EXPECT_TRUE(channel.expired());
    }
}

}  // namespace
}  // namespace test
