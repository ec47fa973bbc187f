/*
 * Sends hand-built RTP and RTCP packets through the receiver and reads audio back from the sender,
 * comparing bytes, order and times. On the receiving side a packet is parsed, may wait in the
 * reorder window, is joined or split into units by the depacketizer for its codec, and gets its
 * time from the media clock. Both sides also produce RTCP reports. Time moves only when a test
 * changes its own clock values, so waiting and pacing can be checked to the millisecond.
 */
#include <gmock/gmock.h>

#include "platform/rtsp/rtp/RtpReceiver.h"
#include "platform/rtsp/rtp/RtpSender.h"
#include "support/Ffmpeg.h"
#include "support/ScriptedCamera.h"

namespace transport {
namespace {

using namespace std::literals;
using namespace testing;
using KORVELPI::AsBytes;
using KORVELPI::AsText;
using KORVELPI::WallTime;
using test::BigEndian;
using Packet = test::ScriptedCamera::Packet;
using Texts = std::vector<std::string>;

const WallTime kStart(1'700'000'000s);
const std::string kStartCode = "\0\0\0\1"s;
/// Stands for a packet that does not arrive.
const std::string kLost = "lost";

// Goes through the SDP parser, so a test gets the same defaults as a real session, such as the
// clock rate for a bare "H264".
MediaDescription Describe(const std::string& format, const std::string& attributes = {}) {
    return ParseSdp("m=video 0 RTP/AVP 96\na=rtpmap:96 " + format + "\n" + attributes).media.at(0);
}

// Drives one receiver and collects what comes out. Units and frames grow together, so the same
// index in both means the same frame.
struct Track {
    // The bytes of the source number read "MINE", which is how the expected report shows them.
    explicit Track(const MediaDescription& media, bool reorders = false) : receiver(media, reorders, 0x4D494E45) {}

    void PushBytes(const std::string& bytes) {
        receiver.Push(AsBytes(bytes), now);
        // Takes out whatever can leave without time passing; packets held back for a gap stay
        // inside.
        Wait(0ms);
    }
    void Push(const Packet& packet) { PushBytes(packet.Bytes()); }
    /// With one timestamp, and the marker on the last.
    void PushPicture(const Texts& payloads, const std::string& extension = {}) {
        // A thirtieth of a second at 90 kHz.
        timestamp += 3000;
        for (const std::string& payload : payloads) {
            // A lost payload uses up its number too, which is what leaves the gap for the receiver
            // to notice. The marker is decided by address and not by text, so an equal payload
            // earlier in the list does not get it.
            const Packet packet{sequence++, timestamp, &payload == &payloads.back(), payload, extension};
            if (payload != kLost) Push(packet);
        }
    }
    void Wait(std::chrono::milliseconds time) {
        // Both clocks move by the same amount, as on a host whose wall clock is not being set.
        now = {now.steady + time, now.wall + time};
        // Each packet is emptied of its frames before the next is taken, as one packet may
        // complete several units or none.
        while (receiver.NextPacket(now)) {
            while (const auto frame = receiver.NextFrame()) {
                // The text is copied now because the frame's data does not outlast the loop.
                units.emplace_back(AsText(frame->data));
                frames.push_back(*frame);
            }
        }
    }

    RtpReceiver receiver;
    Moment now{KORVELPI::SteadyTime(1h), kStart};
    // The third packet already has number 0, so longer pictures cross the wrap as a matter of
    // course.
    std::uint16_t sequence = 65534;
    std::uint32_t timestamp = 0;
    Texts units;
    std::vector<ReceivedFrame> frames;  ///< Their data is gone.
};

TEST(RtpPacket, ContributorsExtensionAndPaddingAreTakenOffAndMustFit) {
    // The first byte, 0xB1, announces version 2, padding, an extension and one contributor. The
    // extension length of 1 counts 32-bit words, hence the four bytes "body", and the final 3 is
    // the number of padding bytes, itself included.
    const std::string bytes = "\xB1\xE0\0\7\0\0\0\x09SSRCCSRC\xAB\xAC\0\1bodyDATA\0\0\3"s;
    const auto packet = RtpPacket::Parse(AsBytes(bytes));
    ASSERT_TRUE(packet && packet->extension);
    EXPECT_EQ(AsText(packet->payload), "DATA");
    // The data keeps the extension's own four-byte header, while the length below counts only what
    // follows it.
    EXPECT_EQ(AsText(packet->extension->data), "\xAB\xAC\0\1body"sv);
    EXPECT_EQ(packet->extension->length, 4);
    EXPECT_EQ(packet->extension->profile, 0xABAC);
    // Cut anywhere, the last byte claims more padding than there is.
    for (std::size_t size = 0; size <= 28; ++size) EXPECT_FALSE(RtpPacket::Parse(AsBytes(bytes).first(size))) << size;
}

// An H.264 fragment carries its unit header in two parts: 0x7C gives the upper bits and 0x85 the
// start flag with type 5, which together restore 0x65. A gap or a new start discards the
// unfinished unit. Start codes inside a payload split it into units, even when a code is spread
// over two fragments.
TEST(Depacketizers, GiveWholeUnitsOnly) {
    const struct {
        const char* name;
        // For H.265 the fragment byte 0x93 is the start flag with type 19, and the rebuilt header
        // begins with 19 shifted left by one, 0x26.
        const char* format;
        // AAC payloads begin with the length of their unit headers in bits. In the two-unit case
        // that is 32, and the headers 0x0010 and 0x0008, shifted right by three, give sizes 2 and
        // 1. A fragment states the size of the whole unit, so "xy" and "z" are joined once 3 bytes
        // are there.
        Texts payloads;
        Texts units;
        // A sprop-max-don-diff above zero adds order numbers, the N bytes, which must not end up
        // in the units. The AAC-lbr mode has one-byte headers with a six-bit size, so 0x08 means 2
        // bytes.
        const char* attributes = "";
    } cases[] = {
        {"single and aggregate", "H264", {"\x61p", "\x78\0\2\x67s\0\2\x68p"s}, {"\x61p", "\x67s", "\x68p"}},
        {"aggregate cut short", "H264", {"\x78\0\2\x67s\0\7\x68p"s}, {"\x67s"}},
        {"fragments, some empty", "H264", {"\x7C\x85x", "\x7C\x05", "", "\x7C\x05y", "\x7C\x45"}, {"\x65xy"}},
        {"first and last at once", "H264", {"\x7C\xC5x"}, {"\x65x"}},
        {"middle lost", "H264", {"\x7C\x85x", kLost, "\x7C\x45z", "\x61p"}, {"\x61p"}},
        {"end and next start lost", "H264", {"\x7C\x85x", kLost, kLost, "\x7C\x45z"}, {}},
        {"end never sent", "H264", {"\x7C\x85x", "\x7C\x81y", "\x7C\x41z"}, {"\x61yz"}},
        {"start codes", "H264", {kStartCode + "\x67s" + kStartCode + "\x68p\0\0\1\x65i"s}, {"\x67s", "\x68p", "\x65i"}},
        {"start codes in fragments",
         "H264",
         {"\x7C\x87" + kStartCode + "\x67s\0"s, "\x7C\x47\0\1\x65i"s},
         {"\x67s", "\x65i"}},
        {"reserved types", "H264", {"\x00x"s, "\x7Ex", "\x7C"}, {}},
        {"all three",
         "H265",
         {"\x02\1p", "\x60\1\0\3\x40\1v\0\3\x42\1s"s, "\x62\1\x93x", "\x62\1\x53y"},
         {"\x02\1p", "\x40\1v", "\x42\1s", "\x26\1xy"}},
        {"start lost", "H265", {"\x02\1p", kLost, "\x62\1\x53y", "\x62"}, {"\x02\1p"}},
        {"order numbers",
         "H265",
         {"\x02\1NNp", "\x60\1NN\0\3\x40\1vN\0\3\x42\1s"s, "\x62\1\x93NNx", "\x62\1\x53y"},
         {"\x02\1p", "\x40\1v", "\x42\1s", "\x26\1xy"},
         "a=fmtp:96 sprop-max-don-diff=2"},
        {"to the marker", "MP4V-ES", {"\0\0\1\xB6x"s, "y", "z"}, {"\0\0\1\xB6xyz"s}},
        {"part lost", "MP4V-ES", {"\0\0\1\xB6x"s, kLost, "z"}, {}},
        {"joined midway", "MP4V-ES", {"y", "z"}, {}},
        {"two units", "MPEG4-GENERIC", {"\0\x20\0\x10\0\x08xyz"s}, {"xy", "z"}},
        {"fragments", "MPEG4-GENERIC", {"\0\x10\0\x18xy"s, "\0\x10\0\x18z"s}, {"xyz"}},
        {"fragment lost", "MPEG4-GENERIC", {"\0\x10\0\x18x"s, kLost, "\0\x10\0\x18z"s, "\xFF\xFFx"}, {}},
        {"short headers", "MPEG4-GENERIC", {"\0\x10\x08\x04xyz"s}, {"xy", "z"}, "a=fmtp:96 mode=AAC-lbr"},
        {"as sent", "VND.ONVIF.METADATA", {"<a", "", "/>"}, {"<a", "/>"}},
    };
    // A new track for each case, so that no unfinished unit or sequence number carries over.
    for (const auto& [name, format, payloads, units, attributes] : cases) {
        Track track(Describe(format, attributes));
        track.PushPicture(payloads);
        EXPECT_EQ(track.units, units) << format << ": " << name;
    }
}

TEST(Depacketizers, AnEndlessUnitIsDroppedAndToldOfOnce) {
    Track track(Describe("H264"));
    // Enough fragments to pass the limit with some to spare, so the rest of the unit still arrives
    // after it has been given up.
    Texts payloads(kMaxUnitSize / 60000 + 4, "\x7C\x05" + std::string(60000, 'x'));
    // Turns the first fragment into the start and the last into the end of a single unit of type
    // 5.
    payloads.front()[1] = '\x85';
    payloads.back()[1] = '\x45';
    track.PushPicture(payloads);
    track.PushPicture({"\x61p", "\x61q"});
    // The dropped unit shows as one empty frame that carries its size. The fragments after it
    // cause no second notice.
    ASSERT_THAT(track.units, ElementsAre("", "\x61p", "\x61q"));
    EXPECT_EQ(track.frames[0].oversizeBytes, 1 + 140 * 60000);
    // No packet was missing here, yet the next unit is flagged, because the picture data before it
    // is incomplete.
    EXPECT_TRUE(track.frames[1].afterLoss && !track.frames[1].marker);
    EXPECT_TRUE(!track.frames[2].afterLoss && track.frames[2].marker);
}

// The first four bytes are a type-specific byte, zero here, and a 24-bit offset, written as one
// number. Sizes count blocks of 8 pixels.
std::string JpegPayload(std::size_t offset, int type, int quality, int widthBlocks, int heightBlocks) {
    return BigEndian(offset, 4) + BigEndian(type, 1) + BigEndian(quality, 1) + BigEndian(widthBlocks, 1) +
           BigEndian(heightBlocks, 1);
}

/// What follows the length of a picture's first segment of that kind.
std::string Segment(const std::string& picture, std::string_view marker, std::size_t size = std::string::npos) {
    // Skips the two marker bytes and the two length bytes; the marker must be present in the
    // picture.
    return picture.substr(picture.find(marker) + 4, size);
}

TEST(JpegDepacketizer, ARebuiltPictureDecodesLikeTheOriginal) {
    // The standard Huffman tables are required, as RTP does not carry them and the receiver has to
    // supply them. A width of 2560 is above the 2040 pixels a packet header can state, so it comes
    // from the description.
    const std::string original = test::RunFfmpeg(
        "-f lavfi -i testsrc2=size=2560x64,noise=alls=100 -frames:v 1 -pix_fmt yuvj420p -q:v 1 -qmin 1 -huffman "
        "default "
        "-slices 1 -threads 1 -f mjpeg -");
    // The first of the 65 bytes is the table's number and precision; the 64 values follow.
    const std::string table = Segment(original, "\xFF\xDB", 65).substr(1);
    // The scan header takes 10 bytes after its length for three components. The rest is image data
    // with the end marker.
    const std::string scan = Segment(original, "\xFF\xDA").substr(10);

    Track track(Describe("JPEG", "a=x-dimensions:2560,64"));
    // The second picture leaves out the table and the end marker.
    for (const std::string& tables : {BigEndian(64, 4) + table, BigEndian(0, 4)}) {
        // Quality 200 means that the table travels in the first packet, and length 0 refers to the
        // one sent before. The offset 999 counts scan bytes only, not the table. In the second
        // round one unit exists already, so the subtraction cuts off the two bytes of the end
        // marker.
        track.PushPicture(
            {JpegPayload(0, 1, 200, 0, 0) + tables + scan.substr(0, 999),
             JpegPayload(999, 1, 200, 0, 0) + scan.substr(999, scan.size() - 999 - 2 * track.units.size())});
    }
    ASSERT_EQ(track.units.size(), 2);
    EXPECT_EQ(test::FrameHashes("mjpeg", track.units[0]), test::FrameHashes("mjpeg", original));
    EXPECT_TRUE(track.units[0] == track.units[1]);
}

TEST(JpegDepacketizer, HeadersFollowThePacketTheExtensionAndTheDescription) {
    Track track(Describe("JPEG", "a=x-dimensions:2560,1440"));
    // Type 64 adds a restart header, whose 0x0028 becomes the interval of 40 checked below. The
    // width of 320 blocks does not fit its byte, so the description decides the size.
    track.PushPicture({JpegPayload(0, 64, 25, 2560 / 8, 1440 / 8) + "\0\x28\xFF\xFFscan"s});
    // Holds the height 0x0870, 2160, and the width 0x0F00, 3840. It overrides the size in the
    // description.
    const std::string sizeSegment = "\xFF\xD8\0\3\xFF\xFF\xFF\xC0\0\x08\x08\x08\x70\x0F\0\0"s;
    track.PushPicture({JpegPayload(0, 1, 50, 0, 0) + "scan"}, "\xAB\xAC\0\7replayfields"s + sizeSegment);
    // Two bytes came before, so offset 3 reveals a hole and the picture is dropped. The next one
    // is dropped as well, because it refers to tables that never came.
    track.PushPicture({JpegPayload(0, 1, 50, 4, 4) + "ab", JpegPayload(3, 1, 50, 4, 4) + "offset is wrong"});
    track.PushPicture({JpegPayload(0, 1, 130, 4, 4) + BigEndian(0, 4) + "tables were never sent"});

    ASSERT_EQ(track.units.size(), 2);
    EXPECT_EQ(Segment(track.units[0], "\xFF\xC0", 8), "\x08" + BigEndian(1440, 2) + BigEndian(2560, 2) + "\3\1\x21");
    EXPECT_EQ(Segment(track.units[0], "\xFF\xDD", 2), BigEndian(40, 2));
    // Quality 25 doubles the standard table: 16, 11 and 12 become 32, 22 and 24.
    EXPECT_EQ(Segment(track.units[0], "\xFF\xDB", 4), "\0\x20\x16\x18"s);
    EXPECT_THAT(track.units[0], EndsWith("scan\xFF\xD9"));
    EXPECT_EQ(Segment(track.units[1], "\xFF\xC0", 8), "\x08" + BigEndian(2160, 2) + BigEndian(3840, 2) + "\3\1\x22");
}

TEST(ReorderWindow, PacketsLeaveInOrderAndGapsAreTold) {
    // A lone far-off number is dropped as a straggler, but 20, 21, 22 in a row count as a new
    // sequence and push out the waiting 502. Without reordering nothing is held or dropped, and
    // even a repeat passes, flagged as a loss.
    const struct {
        const char* name;
        bool reorders;
        std::vector<int> arrivals;
        const char* atOnce;
        const char* afterWaiting = "";
    } cases[] = {
        {"swapped over the wrap", true, {65534, 0, 1, 65535, 2}, "65534 65535 0 1 2 "},
        {"repeated", true, {5, 5, 7, 7, 6, 6, 4}, "5 6 7 "},
        {"lost", true, {5, 7, 8, 10}, "5 ", "!7 8 !10 "},
        {"one straggler", true, {500, 20, 501}, "500 501 "},
        {"a new sequence", true, {500, 502, 20, 21, 22}, "500 !502 !20 21 22 "},
        {"a connection never waits", false, {500, 502, 20, 21, 21}, "500 !502 !20 21 !21 "},
    };
    for (const auto& [name, reorders, arrivals, atOnce, afterWaiting] : cases) {
        Track track(Describe("PCMU/8000"), reorders);
        // Clears both lists, so the second call sees only what the waiting released.
        const auto take = [&track] {
            std::string text;
            for (std::size_t i = 0; i < track.units.size(); ++i)
                text += (track.frames[i].afterLoss ? "!" : "") + track.units[i];
            track.units.clear();
            track.frames.clear();
            return text;
        };
        for (const int number : arrivals) {
            track.Push({.sequence = static_cast<std::uint16_t>(number), .payload = std::to_string(number) + " "});
        }
        // All packets arrived at the same moment, so one millisecond before the limit the gap is
        // still held open, and the next wait reaches it exactly.
        track.Wait(ReorderWindow::kPatience - 1ms);
        EXPECT_EQ(take(), atOnce) << name;
        track.Wait(1ms);
        EXPECT_EQ(take(), afterWaiting) << name;
    }
}

TEST(ReorderWindow, AFullWindowStopsWaiting) {
    Track track(Describe("PCMU/8000"), true);
    // The first packet leaves at once, and one more than the capacity queues up behind the gap.
    // All must come out although no time passes.
    Texts payloads(ReorderWindow::kCapacity + 3, "x");
    payloads[1] = kLost;
    track.PushPicture(payloads);
    EXPECT_EQ(track.units.size(), payloads.size() - 1);
}

/// 2026-01-01 00:00:00.5 UTC at the given timestamp.
std::string SenderReportAt(std::uint32_t timestamp) {
    // The NTP seconds count from 1900: less 2208988800 they give 1767225600 in Unix time. The
    // fraction 0x80000000 is half a second, and the eight zero bytes are the packet and byte
    // counts.
    return "\x80\xC8\0\6SSRC"s + BigEndian(3976214400, 4) + BigEndian(0x80000000, 4) + BigEndian(timestamp, 4) +
           BigEndian(0, 8);
}

TEST(MediaClock, TimesAreLocalUntilASenderReportAndSurviveWrapsAndRestarts) {
    Track track(Describe("H264/90000"));
    // Half a second before the 32-bit timestamp wraps.
    track.Push({1, 0u - 45000, true, "\x61"});
    track.Wait(7s);
    // Arrives 7 seconds later, but its timestamp is only 90000 ticks on, so it plays at one
    // second.
    track.Push({2, 45000, false, "\x61"});
    track.receiver.PushRtcp(AsBytes(SenderReportAt(0u - 90000)), track.now);
    // Shares its timestamp with the packet before the report and therefore keeps the local time.
    // The next one is 180000 ticks past the report's timestamp, so it lies 2 seconds after the
    // reported time.
    track.Push({3, 45000, true, "\x61"});
    track.Push({4, 90000, true, "\x61"});
    track.Wait(2s);
    // Number and timestamp both jump, as after a restart. The clock then goes on by the 2 seconds
    // that really passed and stays synchronized.
    track.Push({40000, 777'777'777, true, "\x61"});

    const WallTime reported(1'767'225'600'500ms);
    const auto at = [](WallTime time, std::chrono::microseconds played, bool synchronized) {
        return FieldsAre(_, time, played, synchronized, _, _, _);
    };
    EXPECT_THAT(track.frames, ElementsAre(at(kStart, 0s, false), at(kStart + 1s, 1s, false), at(kStart + 1s, 1s, false),
                                          at(reported + 2s, 1500ms, true), at(reported + 4s, 3500ms, true)));
}

TEST(MediaClock, EachAacUnitOfAPacketHasItsOwnTime) {
    Track track(Describe("MPEG4-GENERIC/16000"));
    track.PushPicture({"\0\x20\0\x10\0\x08xyz"s});
    // An AAC unit has 1024 samples, which is 64 ms at 16000 Hz.
    EXPECT_EQ(track.frames.at(1).presentationTime, kStart + 64ms);
}

TEST(Rtcp, AReceiverReportCountsLossesAndEchoesTheSendersTime) {
    Track track(Describe("PCMU/8000"));
    // Number 0 is missing across the wrap: four packets expected, three received.
    for (const std::uint16_t sequence : {65534, 65535, 1}) track.Push({.sequence = sequence, .payload = "x"});
    track.PushBytes(SenderReportAt(0));
    EXPECT_THAT(track.receiver.DueReport(track.now), IsEmpty());
    track.Wait(3s);
    // The loss share 0x40 is 64 of 256, one packet in four, followed by the total of 1. The
    // highest number is 1 after one wrap. Next come the middle 32 bits of the sender's NTP time
    // and the delay since then, 3 seconds in units of 1/65536.
    EXPECT_EQ(AsText(track.receiver.DueReport(track.now)), "\x81\xC9\0\7MINESSRC\x40\0\0\1\0\1\0\1\0\0\0\0"s +
                                                               BigEndian(3976214400, 2) + "\x80\0\0\3\0\0"s +
                                                               "\x81\xCA\0\4MINE\1\x08KorvelPI\0\0"s);
    EXPECT_THAT(track.receiver.DueReport(track.now), IsEmpty());
}

TEST(RtpSender, AudioIsCutPacedAndStampedWithoutTearingOnJitter) {
    RtpSender sender(Describe("PCMU/8000"), {.source = 1, .timestamp = 100, .sequence = 65535});
    Moment now{KORVELPI::SteadyTime(1h), kStart};
    const auto expectPacket = [&](int sequence, std::uint32_t timestamp, std::size_t size, bool marker) {
        ASSERT_TRUE(sender.HasPacket() && sender.IsDue(now));
        EXPECT_THAT(RtpPacket::Parse(sender.NextPacket()),
                    Optional(FieldsAre(marker, 96, sequence, timestamp, 1, _, SizeIs(size))));
    };
    const std::string audio(1600, 'x');

    // At 8000 bytes a second the 1600 bytes last 200 ms. The first 1024 take 128 ms, so the other
    // 576 are due at 128 ms and not at 127.
    sender.Load({AsBytes(audio), kStart, 200ms}, now);
    expectPacket(65535, 100, 1024, true);
    now.steady += 127ms;
    EXPECT_FALSE(sender.IsDue(now));
    now.steady += 1ms;
    expectPacket(0, 1124, 576, false);

    now.steady += 100ms;
    // Comes 28 ms after the earlier audio ran out. That counts as jitter: the timestamp continues
    // at 100 + 1600, without a marker.
    sender.Load({AsBytes(audio).first(800), kStart + 228ms, 100ms}, now);
    expectPacket(1, 1700, 800, false);

    now.steady += 10s;
    sender.Load({AsBytes(audio).first(800), kStart + 10s, 100ms}, now);
    // After a real pause the timestamp follows the clock, 100 + 10 * 8000, and the marker
    // announces the new start.
    expectPacket(2, 80100, 800, true);
    EXPECT_FALSE(sender.IsDue(now));
}

TEST(RtpSender, AnAacUnitGoesOutWholeBehindItsHeaderAndIsCountedInTheReport) {
    RtpSender sender(Describe("MPEG4-GENERIC/16000"), {.source = 0x4D494E45, .timestamp = 100});
    Moment now{KORVELPI::SteadyTime(1h), WallTime(1'767'225'597'500ms)};
    const std::string unit(1500, 'x');
    for (int i = 0; i < 2; ++i) {
        sender.Load({AsBytes(unit), now.wall + i * 64ms, 64ms}, now);
        // The header 0x2EE0 is 1500 shifted left by three, behind a header length of 16 bits.
        // Unlike the audio above, the unit is not cut at 1024 bytes.
        EXPECT_EQ(AsText(sender.NextPacket()),
                  "\x80\xE0" + BigEndian(i, 2) + BigEndian(100 + i * 1024, 4) + "MINE\0\x10\x2E\xE0"s + unit);
        EXPECT_THAT(sender.DueReport(now), IsEmpty());
    }

    now = {now.steady + 3s, now.wall + 3s};
    // The report's timestamp is carried forward to the moment of sending, 3 seconds or 48000 ticks
    // after the first unit, rather than taken from the last packet. The 2 is the number of packets
    // sent.
    EXPECT_THAT(std::string(AsText(sender.DueReport(now))),
                StartsWith("\x80\xC8\0\6MINE"s + BigEndian(3976214400, 4) + BigEndian(0x80000000, 4) +
                           BigEndian(100 + 3 * 16000, 4) + BigEndian(2, 4)));
}

}  // namespace
}  // namespace transport
