/*
 * Feeds event streams to the Ordex1 and Ordex2 parsers and compares what a fake sink is told. Each
 * test runs with the bytes cut into pieces of one, of seven and of about a million, so a result
 * must not depend on where a piece ends. Parser state carries over from one delivery to the next
 * within a test.
 */
#include <gmock/gmock.h>

#include "models/events/Ordex1EventParsers.h"
#include "models/events/Ordex2EventParser.h"
#include "support/FakeEventSink.h"

namespace KORVELPI {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const std::string kBoundary = "--KorvelPalmoro\r\n";

// The boundary at the end closes the part and opens the next, so a stream needs a boundary of its
// own only at the start.
std::string Part(const std::string& body) {
    return "Content-Type: text/plain\r\n\r\n" + body + kBoundary;
}

/// The parameter is the size of the pieces in which the bytes arrive.
class EventParsers : public testing::TestWithParam<std::size_t> {
protected:
    void Deliver(std::string_view bytes, const std::function<void(std::string_view)>& feed) {
        // The last piece may be shorter, as substr stops at the end of the bytes.
        for (std::size_t at = 0; at < bytes.size(); at += GetParam()) feed(bytes.substr(at, GetParam()));
    }
    /// How often a bad part was reported.
    int DeliverMotion(const std::string& bytes) {
        int bad = 0;
        // A piece that completes a bad part yields a value, which adds one to the count.
        Deliver(bytes, [&](std::string_view piece) { bad += motion.Feed(piece, sink).has_value(); });
        return bad;
    }
    void DeliverStatus(const std::string& bytes) {
        Deliver(bytes, [&](std::string_view piece) { status.OnStreamData(piece); });
    }

    struct Observer : ipcam::IChannelObserver {
        void OnNetworkError(ipcam::EScheme, std::string_view, bool, int code, std::string_view) override {
            calls.push_back("error " + std::to_string(code));
        }
        void OnHeaders(const std::vector<std::string>&, std::string_view) override {}
        void OnConnected(ipcam::EScheme, std::string_view) override { calls.emplace_back("connected"); }
        void OnDisconnected() override {}
        void Log(std::string_view text) override { calls.emplace_back(text); }
        void SetName(const std::string&) override {}

        std::vector<std::string> calls;
    } observer;

    test::FakeEventSink sink;
    ordex1::CMotionParser motion;
    std::uint32_t alarmInputs = 2;
    // Watches two event types on channel 1. The number of alarm inputs is followed while the
    // parser lives, so a test can change the member between deliveries.
    ordex2::CEventParser status{sink, {{1, std::nullopt, {"MotionDetection", "Tampering"}}}, alarmInputs, observer};
};

INSTANTIATE_TEST_SUITE_P(Pieces, EventParsers, testing::Values(1, 7, 1 << 20));

TEST_P(EventParsers, EveryMotionStateIsReportedOnce) {
    // The doubled boundary must not count as a bad part. The last line has no line end and runs
    // straight into the boundary, yet it still has to be read as off.
    EXPECT_EQ(DeliverMotion("\r\n" + kBoundary + Part("motion:H\r\n") + kBoundary + Part("motion:L")), 0);
    EXPECT_THAT(sink.reports, ElementsAre("0 MotionDetection on", "0 MotionDetection off"));
}

TEST_P(EventParsers, OnlyAWholePartWithoutMotionIsBad) {
    // The part is not judged yet, because more of it could follow. The boundary on the next line
    // completes it, and only then is it bad.
    EXPECT_EQ(DeliverMotion(kBoundary + "Content-Type: text/plain\r\n\r\nbusy\r\n"), 0);
    EXPECT_EQ(DeliverMotion(kBoundary), 1);
    EXPECT_THAT(sink.reports, IsEmpty());
}

TEST_P(EventParsers, AnOverlongLineIsDropped) {
    // The filler and "motion:H" form one line that exceeds the limit, so the on state is lost with
    // it. The line after it is read normally.
    DeliverMotion(kBoundary + Part(std::string(ordex1::CLineSplitter::kMaxLine, 'x') + "motion:H\r\nmotion:L\r\n"));
    EXPECT_THAT(sink.reports, ElementsAre("0 MotionDetection off"));
}

TEST_P(EventParsers, InputLinesCountOnlyAtTheStartOfABody) {
    ordex1::CInputParser parser;
    // IO04 stands before the blank line and so outside the body. "I:" and "IOx:H" are skipped
    // without harm, but "other" ends the run of input lines, so IO03 is ignored. The second part
    // starts afresh.
    Deliver(
        kBoundary + "IO04:H\r\n" + Part("IO01:H\r\nIO02:L\r\nI:\r\nIOx:H\r\nother\r\nIO03:H\r\n") + Part("IO01:L\r\n"),
        [&](std::string_view piece) { parser.Feed(piece, sink); });
    EXPECT_THAT(sink.reports, ElementsAre("input 1 on", "input 2 off", "input 1 off"));
}

TEST_P(EventParsers, AStatusPartIsReportedWhenTheBoundaryAfterItHasCome) {
    // With two alarm inputs, numbers 3 and 10 are left out, and "Maybe" is neither on nor off.
    // Events of the channel are reported before the inputs, whatever their order in the part. The
    // three items of channel 0 become inputs 30 to 32 regardless of the count, and CallRequest,
    // which has no value, is the one that is off.
    DeliverStatus(kBoundary +
                  Part("AlarmInput.10=True\r\nAlarmInput.1=False\r\nAlarmInput.2=True\r\nAlarmInput.3=True\r\n"
                       "Channel.1.MotionDetection=True\r\nChannel.1.Tampering=Maybe\r\n") +
                  Part("Channel.0.TamperingSwitch=True\r\nChannel.0.ProximitySensor=True\r\nChannel.0.CallRequest=") +
                  "Content-Type: text/plain\r\n\r\nChannel.1.MotionDetection=False\r\n--KorvelPalmoro\r");
    EXPECT_THAT(sink.reports, ElementsAre("1 MotionDetection on", "input 1 off", "input 2 on", "input 30 off",
                                          "input 31 on", "input 32 on"));

    // This one byte completes the last boundary, so the third part was held back until now. Each
    // part has made one message.
    DeliverStatus("\n");
    EXPECT_EQ(sink.reports.back(), "1 MotionDetection off");
    EXPECT_EQ(sink.messages, 3U);
}

TEST_P(EventParsers, TheStatusPartsAlarmInputsFollowTheCountAsItChanges) {
    // Inputs above the current count are dropped. A count of 40 still ends at input 32, so number
    // 33 is not reported.
    const struct {
        std::uint32_t count;
        std::vector<std::string> reports;
    } cases[] = {
        {0, {}},
        {3, {"input 1 on", "input 2 off", "input 3 on"}},
        {1, {"input 1 on"}},
        {40, {"input 1 on", "input 2 off", "input 3 on", "input 32 on"}},
    };
    DeliverStatus(kBoundary);
    for (const auto& [count, reports] : cases) {
        alarmInputs = count;
        sink.reports.clear();
        DeliverStatus(
            Part("AlarmInput.1=True\r\nAlarmInput.2=False\r\nAlarmInput.3=True\r\nAlarmInput.32=True\r\n"
                 "AlarmInput.33=True\r\n"));
        EXPECT_EQ(sink.reports, reports) << count;
    }
}

TEST_P(EventParsers, AnErrorDropsTheHalfReceivedStatusPart) {
    DeliverStatus(kBoundary + "Content-Type: text/plain\r\n\r\nAlarmInput.1=True\r\n");
    // The part had no closing boundary yet, so input 1 must not be reported later. The sink is
    // reset once.
    status.OnNetworkError(ipcam::EScheme::Http, "", true, 56, "");
    status.OnConnected(ipcam::EScheme::Http, "");
    // The reconnection is logged only for the first connection after an error, while both
    // connections are passed on to the observer.
    status.OnConnected(ipcam::EScheme::Http, "");
    DeliverStatus(kBoundary + Part("AlarmInput.2=True\r\n"));

    EXPECT_THAT(sink.reports, ElementsAre("input 2 on"));
    EXPECT_EQ(sink.resets, 1);
    EXPECT_THAT(observer.calls,
                ElementsAre("error 56", "metadata stream has been reconnected.", "connected", "connected"));
}

TEST_P(EventParsers, AStatusPartWithoutEndIsGivenUp) {
    // The part outgrows the limit before any boundary comes, so its valid first line is discarded
    // too. The next boundary starts a new part.
    DeliverStatus(kBoundary + "\r\nAlarmInput.1=True\r\n" + std::string(ordex2::CMultipartSplitter::kMaxPart, 'x'));
    DeliverStatus(kBoundary + Part("AlarmInput.2=True\r\n"));
    EXPECT_THAT(sink.reports, ElementsAre("input 2 on"));
}

}  // namespace
}  // namespace KORVELPI
