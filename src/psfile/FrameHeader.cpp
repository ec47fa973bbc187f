#include "psfile/FrameHeader.h"

#include <algorithm>

#include "psfile/PsFile.h"

namespace psfile {
namespace {

// Where the fields lie.
constexpr std::size_t kStreamId = 3;
constexpr std::size_t kHeaderDataLength = 8;
constexpr std::size_t kPts = 9;
constexpr std::size_t kDts = 14;
constexpr std::size_t kExtensionFlags = 19;
constexpr std::size_t kExtensionLength = 20;
constexpr std::size_t kPreviousLength = 21;
constexpr std::size_t kLength = 24;
constexpr std::size_t kKind = 27;
constexpr std::size_t kChannel = 28;
constexpr std::size_t kPadding = 29;
constexpr std::size_t kDate = 30;

constexpr std::size_t kFixedExtension = 11;
constexpr std::size_t kMaxExtension = 127;
constexpr std::size_t kItemSize = 3;
constexpr std::size_t kStoredItemSize = 4;
constexpr std::uint32_t kTicksPerMillisecond = 90;
constexpr std::uint8_t kMarkerBits = 0xC0;

constexpr std::uint8_t Byte(std::uint64_t value) {
    return static_cast<std::uint8_t>(value);
}

}  // namespace

FrameHeader::FrameHeader(KORVELPI::ByteSpan frame) {
    std::ranges::copy(KORVELPI::ByteReader(frame).Take(kFrameHeaderSize), bytes_.begin());
}

std::optional<FrameHeader> FrameHeader::For(const _PSFILE_PACKET& packet, std::uint8_t streamId,
                                            std::uint8_t streamTag) {
    const auto time = FrameTime::Of(packet);
    const std::size_t extension = packet.items.size() / kItemSize * kStoredItemSize;
    const std::size_t content = kFrameHeaderSize + extension + packet.payload.size();
    const std::size_t padding = -content % kFrameAlignment;
    const std::size_t length = content + padding;
    if (!time || packet.items.size() % kItemSize != 0 || kFixedExtension + extension > kMaxExtension ||
        !IsFrameLength(length)) {
        return std::nullopt;
    }

    FrameHeader header;
    // The PES length overflows above 64 KiB; readers go by the length further on.
    header.bytes_ = {0x00, 0x00, 0x01, 0, Byte((length - 6) >> 8), Byte(length - 6), 0x80, 0xC1};
    header.bytes_[kHeaderDataLength] = Byte(kFrameHeaderSize + extension - kPts);
    header.PutStamp(kPts, time->dayMs + packet.presentationOffset);
    header.PutStamp(kDts, time->dayMs);
    header.bytes_[kExtensionFlags] = 0x0F;
    header.bytes_[kExtensionLength] = Byte(0x80 | (kFixedExtension + extension));
    header.PutLength(kLength, static_cast<std::uint32_t>(length));
    header.bytes_[kKind] = Byte(0x1C | (static_cast<unsigned>(packet.kind) & 3));
    header.bytes_[kPadding] = Byte(kMarkerBits | padding);
    header.bytes_[kDate] = Byte(time->dateWord);
    header.bytes_[kDate + 1] = Byte(time->dateWord >> 8);
    header.Relabel(streamId, packet.flags, streamTag, packet.channel);
    return header;
}

bool FrameHeader::HasStartCode() const {
    return KORVELPI::ByteReader(bytes_).U24Be() == 1;
}

std::uint8_t FrameHeader::Stream() const {
    const std::uint8_t id = bytes_[kStreamId];
    return Byte((id & 0x0F) + (IsVideoStreamId(id) ? 0 : kFirstAudioStream));
}

std::uint32_t FrameHeader::Length() const {
    const std::uint32_t middle = bytes_[kLength + 1];
    return (bytes_[kLength] & 0x7FU) << 15 | (middle & 0xF0) << 7 | (middle & 0x07) << 8 | bytes_[kLength + 2];
}

std::uint32_t FrameHeader::Padding() const {
    return (bytes_[kPadding] & 0xE0) == kMarkerBits ? bytes_[kPadding] & 0x1F : 0;
}

std::uint32_t FrameHeader::PayloadOffset() const {
    return static_cast<std::uint32_t>(kPts + bytes_[kHeaderDataLength]);
}

std::uint8_t FrameHeader::KindByte() const {
    return bytes_[kKind];
}

std::uint8_t FrameHeader::ChannelByte() const {
    return bytes_[kChannel];
}

FrameTime FrameHeader::Time() const {
    return {KORVELPI::ByteReader(Bytes().subspan(kDate)).U16Le(), StampMilliseconds(kDts)};
}

std::optional<FrameTime> FrameHeader::ScannedTime(std::int64_t fileSeconds) const {
    constexpr std::uint32_t kUndated = 0xFFFFFFFF;
    const std::uint32_t tail = KORVELPI::ByteReader(Bytes().subspan(kChannel)).U32Be();
    const bool isUnixTime = (ChannelByte() & 0x80) == 0;
    if (!isUnixTime && tail != kUndated) return Time();

    const std::uint32_t stamp = StampMilliseconds(kDts);
    const std::chrono::seconds seconds(isUnixTime ? tail : fileSeconds + stamp / 1000);
    _PSFILE_PACKET packet;
    psfile_packet_set_time(packet, KORVELPI::WallTime(seconds + std::chrono::milliseconds(stamp % 1000)));
    return FrameTime::Of(packet);
}

std::uint16_t FrameHeader::PresentationOffset() const {
    const std::int64_t offset = std::int64_t{StampMilliseconds(kPts)} - StampMilliseconds(kDts);
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(offset, 0, UINT16_MAX));
}

void FrameHeader::SetPreviousLength(std::uint32_t length) {
    PutLength(kPreviousLength, length);
}

void FrameHeader::Relabel(std::uint8_t streamId, std::uint8_t flags, std::uint8_t streamTag, std::uint8_t channel) {
    bytes_[kStreamId] = streamId;
    bytes_[kKind] = Byte(bytes_[kKind] | (flags & kFrameFlagsMask));
    bytes_[kChannel] = Byte(kMarkerBits | streamTag << 4 | (channel & kChannelMask));
}

// The set bits keep a start code out of the header.
std::vector<std::uint8_t> FrameHeader::EncodeItems(KORVELPI::ByteSpan items) {
    std::vector<std::uint8_t> extension;
    for (; items.size() >= kItemSize; items = items.subspan(kItemSize)) {
        for (const int byte : {int{items[0]}, items[1] | 1, items[2] >> 1 | items[1] << 7, 1}) {
            extension.push_back(Byte(static_cast<std::uint64_t>(byte)));
        }
    }
    return extension;
}

std::span<std::uint8_t> FrameHeader::DecodeItems(KORVELPI::ByteSpan frame, std::span<std::uint8_t> items) const {
    const std::size_t extension = std::max<std::size_t>(bytes_[kExtensionLength] & kMaxExtension, kFixedExtension);
    KORVELPI::ByteReader reader(frame);
    reader.Skip(kFrameHeaderSize);
    KORVELPI::ByteSpan stored = reader.Take(extension - kFixedExtension);

    std::size_t filled = 0;
    for (; stored.size() >= kStoredItemSize && items.size() - filled >= kItemSize; filled += kItemSize) {
        items[filled] = stored[0];
        items[filled + 1] = Byte((stored[1] & 0xFEU) | stored[2] >> 7);
        items[filled + 2] = Byte(stored[2] << 1 & 0xFC);
        stored = stored.subspan(kStoredItemSize);
    }
    return items.first(filled);
}

void FrameHeader::PutLength(std::size_t at, std::uint32_t length) {
    bytes_[at] = Byte(0x80 | length >> 15);
    bytes_[at + 1] = Byte((length >> 11 & 0x0F) << 4 | 0x08 | (length >> 8 & 0x07));
    bytes_[at + 2] = Byte(length);
}

// ISO/IEC 13818-1, 2.4.3.7, except that the host expects the PTS prefix on the DTS too.
void FrameHeader::PutStamp(std::size_t at, std::uint64_t milliseconds) {
    const std::uint64_t ticks = milliseconds * kTicksPerMillisecond;
    bytes_[at] = Byte(0x31 | (ticks >> 29 & 0x0E));
    bytes_[at + 1] = Byte(ticks >> 22);
    bytes_[at + 2] = Byte(ticks >> 14 | 1);
    bytes_[at + 3] = Byte(ticks >> 7);
    bytes_[at + 4] = Byte(ticks << 1 | 1);
}

std::uint32_t FrameHeader::StampMilliseconds(std::size_t at) const {
    KORVELPI::ByteReader reader(Bytes().subspan(at));
    std::uint64_t ticks = reader.U8() >> 1 & 7;
    ticks = ticks << 15 | reader.U16Be() >> 1;
    ticks = ticks << 15 | reader.U16Be() >> 1;
    return static_cast<std::uint32_t>(ticks / kTicksPerMillisecond);
}

}  // namespace psfile
