#include "platform/rtsp/rtp/Rtcp.h"

#include <algorithm>
#include <cstdlib>

#include "common/ByteWriter.h"
#include "platform/rtsp/rtp/MediaClock.h"

namespace transport {

using namespace KORVELPI;

namespace {

enum class PacketType : std::uint8_t { SenderReport = 200, ReceiverReport = 201, Description = 202, Last = 204 };

constexpr std::size_t kWordSize = 4;
constexpr std::uint32_t kNtpSecondsAt1970 = 2208988800;
constexpr std::uint32_t kMaxCumulativeLoss = 0x7FFFFF;
constexpr std::uint32_t kDelayTicksPerSecond = 65536;

/// `words` is what follows the common header, the source included.
void WriteHeader(ByteWriter& writer, PacketType type, std::uint8_t count, std::uint16_t words, std::uint32_t source) {
    writer.U8(kRtpVersionBits | count);
    writer.U8(static_cast<std::uint8_t>(type));
    writer.U16Be(words);
    writer.U32Be(source);
}

/// Every compound packet must name its sender.
void WriteDescription(ByteWriter& writer, std::uint32_t source) {
    constexpr std::uint8_t kCanonicalNameItem = 1;
    constexpr std::string_view kName = "KorvelPI";
    constexpr std::size_t kItemSize = 2 + kName.size();
    constexpr std::size_t kItemWords = kItemSize / kWordSize + 1;  // Ended by at least one zero byte.
    WriteHeader(writer, PacketType::Description, 1, 1 + kItemWords, source);
    writer.U8(kCanonicalNameItem);
    writer.U8(kName.size());
    writer.Bytes(AsBytes(kName));
    writer.Fill(kItemWords * kWordSize - kItemSize, 0);
}

}  // namespace

std::optional<SenderReport> SenderReport::Find(ByteSpan compound) {
    ByteReader packets(compound);
    while (HasRtpVersion(packets.U8())) {
        const PacketType type{packets.U8()};
        ByteReader body(packets.Take(packets.U16Be() * kWordSize));
        const SenderReport report{body.U32Be(), body.U64Be(), body.U32Be(), body.U32Be(), body.U32Be()};
        if (type == PacketType::SenderReport && body.Ok()) return report;
    }
    return std::nullopt;
}

void SenderReport::Write(Bytes& out) const {
    out.clear();
    ByteWriter writer(out);
    WriteHeader(writer, PacketType::SenderReport, 0, 6, source);
    writer.U64Be(ntpTime);
    for (const std::uint32_t word : {timestamp, packets, octets}) writer.U32Be(word);
    WriteDescription(writer, source);
}

WallTime FromNtpTime(std::uint64_t ntpTime) {
    const std::chrono::seconds seconds(static_cast<std::uint32_t>((ntpTime >> 32) - kNtpSecondsAt1970));
    return WallTime(seconds + std::chrono::microseconds(((ntpTime & 0xFFFFFFFF) * std::micro::den) >> 32));
}

std::uint64_t ToNtpTime(WallTime time) {
    const std::chrono::seconds seconds(UnixSeconds(time));
    const auto fraction = static_cast<std::uint64_t>((time.time_since_epoch() - seconds) / std::chrono::nanoseconds(1));
    return static_cast<std::uint64_t>(seconds.count() + kNtpSecondsAt1970) << 32 | (fraction << 32) / std::nano::den;
}

bool IsRtcp(ByteSpan packet) {
    return packet.size() > 1 && PacketType{packet[1]} >= PacketType::SenderReport &&
           PacketType{packet[1]} <= PacketType::Last;
}

void ReceptionStatistics::Count(const RtpPacket& packet, bool restarted, std::uint32_t arrival) {
    const std::uint32_t transit = arrival - packet.timestamp;
    if (restarted || total_.received == 0) {
        source_ = packet.source;
        highest_ = packet.sequence;
        total_ = {1, 1};
        reported_ = {};
    } else {
        const auto step = static_cast<std::uint16_t>(packet.sequence - highest_);
        highest_ += step;
        total_.expected += step;
        ++total_.received;
        // RFC 3550, A.8.
        const std::int64_t change = static_cast<std::int32_t>(transit - transit_);
        jitterSixteenths_ = jitterSixteenths_ + std::abs(change) - (jitterSixteenths_ + 8) / 16;
    }
    transit_ = transit;
}

void ReceptionStatistics::NoteSenderReport(const SenderReport& report, SteadyTime arrival) {
    lastReport_ = static_cast<std::uint32_t>(report.ntpTime >> 16);
    lastReportArrival_ = arrival;
}

void ReceptionStatistics::WriteReport(std::uint32_t ownSource, SteadyTime now, Bytes& out) {
    const std::uint64_t expected = total_.expected - reported_.expected;
    const std::uint64_t received = total_.received - reported_.received;
    reported_ = total_;
    const std::int64_t delay = lastReport_ != 0 ? TimeToTicks(now - lastReportArrival_, kDelayTicksPerSecond) : 0;

    out.clear();
    ByteWriter writer(out);
    WriteHeader(writer, PacketType::ReceiverReport, 1, 7, ownSource);
    writer.U32Be(source_);
    writer.U8(static_cast<std::uint8_t>(expected > received ? (expected - received) * 256 / expected : 0));
    writer.U24Be(std::min(total_.expected - total_.received, kMaxCumulativeLoss));
    writer.U32Be(highest_);
    writer.U32Be(static_cast<std::uint32_t>(jitterSixteenths_ / 16));
    writer.U32Be(lastReport_);
    writer.U32Be(static_cast<std::uint32_t>(delay));
    WriteDescription(writer, ownSource);
}

}  // namespace transport
