#include <array>

#include "common/Text.h"
#include "platform/rtsp/rtp/Depacketizer.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr std::uint8_t kFirstFragmentBit = 0x80;
constexpr std::uint8_t kLastFragmentBit = 0x40;

ByteSpan WithoutLeadingStartCode(ByteSpan bytes) {
    const std::size_t zeros = AsText(bytes).find_first_not_of('\0');
    return zeros >= 2 && zeros < bytes.size() && bytes[zeros] == 1 ? bytes.subspan(zeros + 1) : bytes;
}

/// What H.264 and H.265 have in common, which is all but the layout of their headers.
class NalDepacketizer : public Depacketizer {
protected:
    explicit NalDepacketizer(std::size_t headerSize) : headerSize_(headerSize) {}

    void ReadSingle(ByteSpan unit) {
        if (IsAssembling()) Drop();
        EmitSplit(unit);
    }

    /// Units with their sizes in front, and `spacing` bytes of no interest between them.
    void ReadAggregate(ByteReader reader, std::size_t spacing) {
        for (; reader.Remaining() > 2; reader.Skip(spacing)) {
            const ByteSpan unit = reader.Take(reader.U16Be());
            if (!reader.Ok()) return Drop();
            ReadSingle(unit);
        }
    }

    void ReadFragment(const RtpPacket& packet, std::uint8_t flags, ByteSpan unitHeader, ByteSpan data) {
        if (flags & kFirstFragmentBit) {
            Begin(packet);
            Add(unitHeader);
        } else if (!Continues(packet)) {
            return Drop();
        }
        Add(data);
        if (flags & kLastFragmentBit) EmitSplit(Finish());
    }

private:
    /// Some cameras send a whole access unit, start codes and all, as if it were one unit.
    void EmitSplit(ByteSpan bytes) {
        const std::string_view text = AsText(bytes);
        std::size_t start = 0;
        for (std::size_t one = text.find('\1', 2); one != text.npos; one = text.find('\1', one + 1)) {
            if (text[one - 1] != 0 || text[one - 2] != 0) continue;
            std::size_t end = one - 2;
            while (end > start && text[end - 1] == 0) --end;
            // A bare header in front of a start code is what the fragments' own header left behind.
            if (end > start + headerSize_) Emit(bytes.subspan(start, end - start));
            start = one + 1;
        }
        if (bytes.size() >= start + headerSize_) Emit(bytes.subspan(start));
    }

    std::size_t headerSize_;
};

class H264Depacketizer final : public NalDepacketizer {
public:
    H264Depacketizer() : NalDepacketizer(1) {}

private:
    static constexpr std::uint8_t kTypeMask = 0x1F;
    static constexpr int kStapA = 24;
    static constexpr int kFuA = 28;

    void Read(const RtpPacket& packet) override {
        const ByteSpan payload = WithoutLeadingStartCode(packet.payload);
        ByteReader reader(payload);
        const std::uint8_t header = reader.U8();
        const int type = header & kTypeMask;
        if (type == kFuA) {
            const std::uint8_t flags = reader.U8();
            const std::array unitHeader{static_cast<std::uint8_t>((header & ~kTypeMask) | (flags & kTypeMask))};
            ReadFragment(packet, flags, unitHeader, reader.Rest());
        } else if (type == kStapA) {
            ReadAggregate(reader, 0);
        } else if (type > 0 && type < kStapA) {
            ReadSingle(payload);
        }
    }
};

class H265Depacketizer final : public NalDepacketizer {
public:
    explicit H265Depacketizer(bool numbered) : NalDepacketizer(2), numbered_(numbered) {}

private:
    static constexpr std::uint8_t kTypeMask = 0x3F;
    static constexpr int kAggregation = 48;
    static constexpr int kFragmentation = 49;

    void Read(const RtpPacket& packet) override {
        const ByteSpan payload = WithoutLeadingStartCode(packet.payload);
        ByteReader reader(payload);
        std::array header{reader.U8(), reader.U8()};
        if (!reader.Ok()) return;
        const int type = header[0] >> 1 & kTypeMask;
        const std::uint8_t flags = type == kFragmentation ? reader.U8() : kFirstFragmentBit | kLastFragmentBit;
        if (numbered_ && (flags & kFirstFragmentBit)) reader.Skip(2);
        if (!reader.Ok()) return Drop();

        if (type == kFragmentation) {
            header[0] = static_cast<std::uint8_t>((header[0] & ~(kTypeMask << 1)) | (flags & kTypeMask) << 1);
            ReadFragment(packet, flags, header, reader.Rest());
        } else if (type == kAggregation) {
            ReadAggregate(reader, numbered_ ? 1 : 0);
        } else if (type < kAggregation && numbered_) {
            ReadFragment(packet, flags, header, reader.Rest());  // Joins the header to the rest again.
        } else if (type < kAggregation) {
            ReadSingle(payload);
        }
    }

    bool numbered_;  ///< Units carry their decoding order number (RFC 7798, 4.4).
};

}  // namespace

std::unique_ptr<Depacketizer> MakeH264Depacketizer() {
    return std::make_unique<H264Depacketizer>();
}

std::unique_ptr<Depacketizer> MakeH265Depacketizer(const MediaDescription& media) {
    return std::make_unique<H265Depacketizer>(ParseLeadingInt(media.Parameter("sprop-max-don-diff").value_or("")) > 0);
}

}  // namespace transport
