/*
 * Checks what the host receives from the plugin's senders, down to single digits and closing
 * zeros. A HostCapture takes the host's place while it lives: a test makes calls such as Log,
 * SendVideoFrame or SendHttpStatus, then reads the captured records, events or logs back from it.
 * For encryption the host also has to answer, so an onEncryption callback is set before Encrypt or
 * Decrypt is called. The status mapping returns its result directly and is compared without a
 * capture.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "plugin/host/Encryption.h"
#include "plugin/host/HostEvents.h"
#include "plugin/host/HostRecords.h"
#include "plugin/host/HostStatus.h"
#include "support/HostCapture.h"

namespace ipPlugin {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// The seconds exceed 2,147,483,647, so passing them through a signed 32-bit field anywhere on the
// way would break the expectations that use this time.
constexpr ipcam::STimestamp kTime{4'000'000'000, 7};

TEST(HostRecords, ALogLineIsCutAndCountsItsZero) {
    const test::HostCapture host;
    Log(LogLevel::Error, "select error %d", 4);
    Log(LogLevel::Notice, "%s", std::string(600, 'x').c_str());

    const auto records = host.Records(EHostRecordKind::Log);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].header, 0x1000000E0U);
    // The explicit length 15 takes in the literal's closing zero: 14 characters of text plus one.
    // Built without a length, the string would end at 14 and not match.
    EXPECT_EQ(records[0].data, std::string("select error 4", 15));
    EXPECT_EQ(records[0].media.value, 75U);
    EXPECT_EQ(records[0].media.mark, 0U);
    // The second message has 600 characters, and its record is cut to a length of 512.
    EXPECT_EQ(records[1].length, 512U);
}

TEST(HostRecords, AVideoRecordNamesItsStreamAndBoundsTheCodecData) {
    const test::HostCapture host;
    SendVideoFrame(KORVELPI::AsBytes("picture"), HostAddress::Make(3, 1, 2), kTime, 64, 1, 128,
                   KORVELPI::AsBytes(std::string(200, 'c')));

    const auto record = host.Records(EHostRecordKind::Video).at(0);
    // The address packs into one number: the 2 is the top hex digit, the 3 the second-lowest byte
    // and the 1 the lowest byte.
    EXPECT_EQ(record.source, 0x20410301U);
    EXPECT_EQ(record.type, EHostRecordType{0x1000040});
    EXPECT_EQ(record.media.mark, 0x1000000A8U);
    EXPECT_EQ(std::tuple(record.media.seconds, record.media.milliseconds, record.media.frameType, record.media.flags),
              std::tuple(4'000'000'000, 7, 1, 128));
    // Of the 200 bytes passed in, 128 are kept. The next check covers the whole field, so a byte
    // left unfilled would also fail.
    EXPECT_EQ(record.media.codecDataLength, 128U);
    EXPECT_THAT(record.media.codecData, testing::Each('c'));
}

TEST(HostEvents, EachEventHasItsExactDocument) {
    using Scope = SHostStatusTarget::Scope;
    using Report = EConnectionReport;
    const std::string at = R"( Time="4000000000" Milliseconds="7")";
    // The expected text starts right after the device number, so a leading angle bracket closes
    // the Device tag and a leading space adds attributes to it. For motion, context 0 is written
    // as an attribute of Input, while context 3 becomes an element around Video.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { SendContextMotionEvent(9, 1, 0, true, kTime); },
         R"(><Video><Input Number="1" Motion="1")" + at + R"( Context="0" /></Video></Device>)"},
        {[] { SendContextMotionEvent(9, 1, 3, false, kTime); },
         R"(><Context Number="3"><Video><Input Number="1" Motion="0")" + at + " /></Video></Context></Device>"},
        {[] { SendVideoLossEvent(9, 2, true, kTime); },
         R"(><Video><Input Number="2" Loss="1")" + at + " /></Video></Device>"},
        {[] { SendAudioChannelConnected(9, 1, true, kTime); },
         R"(><Codec><Encoder Number="0"><AudioChannel Number="1" Connected="1")" + at +
             " /></Encoder></Codec></Device>"},
        {[] { SendHttpStatus(9, 2); }, R"( HttpStatus="2" Status="0" />)"},
        {[] { SendTransportStatus(9, 6); }, R"( TransportStatus="6" Status="0" />)"},
        {[] {
             SendConnectionError({Scope::Device, 9}, 401);
         },
         R"( Status="401" />)"},
        {[] {
             // Neither the last 2 of the target nor the status 5 shows up in the text: Channel
             // scope writes no context and ConnectionOnly no status.
             SendConnectionStatus({Scope::Channel, 9, 1, 2}, Report::ConnectionOnly, true, 5, kTime);
         },
         R"(><Codec><Encoder Number="0"><Channel Number="1" Connected="1")" + at + " /></Encoder></Codec></Device>"},
        {[] {
             // With ContextChannel the same 2 becomes the Context number, and ConnectionAndStatus
             // adds the Status after the time.
             SendConnectionStatus({Scope::ContextChannel, 9, 1, 2}, Report::ConnectionAndStatus, false, 1, kTime);
         },
         R"(><Context Number="2"><Codec><Encoder Number="0"><Channel Number="1" Connected="0")" + at +
             R"( Status="1" /></Encoder></Codec></Context></Device>)"},
        {[] { SendOutputAlarm(9, 0, true, kTime); },
         R"(><Trigger><Output Number="0" Alarm="1")" + at + " /></Trigger></Device>"},
    };
    for (const auto& [send, device] : cases) {
        // A new capture for each case keeps earlier events out, so matching a single element also
        // proves that the call sent exactly one event.
        const test::HostCapture host;
        send();
        EXPECT_THAT(host.Events(), ElementsAre(R"(<?xml ?><eRCD><Devices ID="4259840"><Device Number="9")" + device +
                                               "</Devices></eRCD>"));
    }
}

TEST(HostEvents, ObjectsMakeAnAnalyticsRecordAndNoneARuleAlarm) {
    const test::HostCapture host;
    // Splits into 1700000000 seconds and 123 milliseconds; the remaining 456,789 nanoseconds are
    // dropped.
    const KORVELPI::WallTime time(1'700'000'000'123'456'789ns);
    // The box's four numbers are two opposite corners, not a corner and a size: its polygon runs
    // from 10 20 to 30 40 and returns to its first point. The 0.5 is written as a confidence for
    // Class but not for Box.
    const std::vector<ipcam::EventObject> objects = {{{"Box", ipcam::SGenericRectangle<int>{10, 20, 30, 40}, 0.5},
                                                      {"At", ipcam::SPointBase<int>{-5, 7}},
                                                      {"Class", "a<b", 0.5},
                                                      {"Speed", 1.25}}};
    SendAnalyticsEventAt({0x30410102}, false, objects, time);
    SendAnalyticsEventAt({0x30410102}, true, {}, time);

    // The closing zero belongs to the record's data, as it does for a log line.
    EXPECT_EQ(host.Records(EHostRecordKind::Analytics).at(0).data,
              std::string(R"x(<?xml version="1.0" encoding="UTF-8"?>
<eRCD>
    <Analytics ID="4259840">
        <Device Number="1">
            <Input Number="2">
                <Rule ID="3" Alarm="0" Time="1700000000" Milliseconds="123">
                    <EventMetadata Key="Box" Value="POLYGON((10 20, 10 40, 30 40, 30 20, 10 20))"/>
                    <EventMetadata Key="At" Value="POINT(-5 7)"/>
                    <EventMetadata Key="Class" Value="a&lt;b" Confidence="0.5"/>
                    <EventMetadata Key="Speed" Value="1.25"/>
                </Rule>
            </Input>
        </Device>
    </Analytics>
</eRCD>
)x") + '\0');
    // A single event is expected, so the call that carried objects must not have sent one as well.
    EXPECT_THAT(host.Events(),
                ElementsAre(R"(<?xml ?><eRCD><Analytics ID="4259840"><Device Number="1"><Input Number="2">)"
                            R"(<Rule ID="3" Alarm="1" Time="1700000000" Milliseconds="123" />)"
                            "</Input></Device></Analytics></eRCD>"));
}

TEST(HostStatus, TransportResultsMapToTheHostsNumbers) {
    // The pairs sit at the edges of the ranges: 58 to 60 and 79 gain 100, 35 shares the result of
    // 58, and 103 and 600 pass unchanged while their outer neighbours 102 and 601 fall back to 2.
    const std::pair<int, int> cases[] = {{0, 0},    {7, 2},   {35, 158},  {58, 158},  {59, 159}, {60, 160},
                                         {79, 179}, {102, 2}, {103, 103}, {600, 600}, {601, 2}};
    for (const auto& [code, status] : cases) EXPECT_EQ(HostStatus::FromTransportResult(code), status) << code;
    EXPECT_EQ(HostStatus::FromHttpStatus(199), -1);
}

TEST(Encryption, TheBufferGrowsOnceWhenTheHostAsks) {
    test::HostCapture host;
    host.onEncryption = [](SHostRecord& record) {
        // A positive answer is the buffer size the host wants. Encrypt has to call again with at
        // least 700 bytes, and the second answer of 0 ends the exchange.
        if (record.length < 700) return 700;
        std::memset(record.payload, 'e', 700);
        record.media.value = 700;
        return 0;
    };
    EXPECT_EQ(Encrypt("secret"), std::string(700, 'e'));
    for (const auto& request : host.Records(EHostRecordKind::Encryption)) {
        // The request's length is 11, the five-byte marker plus the six bytes of the text. The 700
        // written by the callback must not show here.
        EXPECT_EQ(request.data.substr(0, request.media.value), "KRVPIsecret");
    }
    EXPECT_THAT(host.Logs(), ElementsAre("Resizing encryption buffer: 700"));
}

TEST(Encryption, ADecryptionCountsOnlyWithTheMarkerAndInsideTheBuffer) {
    const struct {
        std::string_view encrypted;
        int answer;
        std::uint64_t length;
        // Empty means that decryption failed, which differs from an empty text: the bare marker
        // decrypts successfully to "".
        std::optional<std::string> result;
        std::string lastLog;
    } cases[] = {
        {"KRVPIsecret", 0, 11, "secret", ""},
        {"KRVPI", 0, 5, "", ""},
        {"OTHERsecret", 0, 11, {}, "decryption failure"},
        {"KRVPIsecret", 0, 513, {}, "decryption failure"},
        {"KRVPIsecret", -3, 11, {}, "decyrption error: -3"},
        {"KRVPIsecret", 700, 11, {}, "Decryption Failure, reached max attempts"},
    };
    for (const auto& c : cases) {
        test::HostCapture host;
        // The payload is left as it was sent, so the input text doubles as the host's decrypted
        // answer. That is how a case chooses whether the marker is present.
        host.onEncryption = [&c](SHostRecord& record) {
            record.media.value = c.length;
            // An answer of 700 is repeated on each call, however large the buffer has become, so
            // that case ends at the limit on attempts.
            return c.answer;
        };
        EXPECT_EQ(Decrypt(c.encrypted), c.result) << c.lastLog;
        const auto logs = host.Logs(LogLevel::Error);
        EXPECT_EQ(logs.empty() ? "" : logs.back(), c.lastLog);
    }
}

}  // namespace
}  // namespace ipPlugin
