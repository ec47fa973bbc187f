#include "common/Text.h"
#include "platform/rtsp/rtp/Depacketizer.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr int kMaxFieldBits = 32;
constexpr int kMaxUnitTicks = 65536;
constexpr std::uint32_t kUsualUnitTicks = 1024;

std::uint32_t NumberOr(const MediaDescription& media, std::string_view name, std::uint32_t fallback, int maximum) {
    const int value = ParseLeadingInt(media.Parameter(name).value_or("")).value_or(-1);
    return value >= 0 && value <= maximum ? value : fallback;
}

/// The bits must lie inside the bytes.
std::uint32_t BitsAt(ByteSpan bytes, std::size_t position, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t bit = position; bit < position + count; ++bit) {
        value = value << 1 | (bytes[bit / 8] >> (7 - bit % 8) & 1);
    }
    return value;
}

class AacDepacketizer final : public Depacketizer {
public:
    explicit AacDepacketizer(const MediaDescription& media) {
        // What the description leaves out is taken from the mode (RFC 3640, 3.3.5 and 3.3.6).
        const bool lowRate = EqualsIgnoreCase(media.Parameter("mode").value_or(""), "AAC-lbr");
        sizeBits_ = NumberOr(media, "sizelength", lowRate ? 6 : 13, kMaxFieldBits);
        indexBits_ = NumberOr(media, "indexlength", lowRate ? 2 : 3, kMaxFieldBits);
        indexDeltaBits_ = NumberOr(media, "indexdeltalength", indexBits_, kMaxFieldBits);
        unitTicks_ = NumberOr(media, "constantduration", kUsualUnitTicks, kMaxUnitTicks);
    }

private:
    void Read(const RtpPacket& packet) override {
        if (sizeBits_ == 0) return Emit(packet.payload);
        ByteReader reader(packet.payload);
        const std::size_t headerBits = reader.U16Be();
        const ByteSpan headers = reader.Take((headerBits + 7) / 8);
        if (!reader.Ok() || headerBits < sizeBits_) return Drop();

        const std::size_t firstSize = BitsAt(headers, 0, sizeBits_);
        if (firstSize > reader.Remaining()) return ReadFragment(packet, firstSize, reader.Rest());
        if (IsAssembling()) Drop();

        std::size_t position = 0;
        for (std::uint32_t number = 0; position + sizeBits_ <= headerBits; ++number) {
            const ByteSpan unit = reader.Take(BitsAt(headers, position, sizeBits_));
            if (!reader.Ok()) return Drop();
            Emit(unit, number * unitTicks_);
            position += sizeBits_ + (number == 0 ? indexBits_ : indexDeltaBits_);
        }
    }

    /// Each fragment gives the size of the whole, so a unit that lacks one never adds up.
    void ReadFragment(const RtpPacket& packet, std::size_t unitSize, ByteSpan data) {
        if (!Continues(packet)) Begin(packet);
        Add(data);
        if (Assembled().size() == unitSize) {
            Emit(Finish());
        } else if (Assembled().size() > unitSize) {
            Drop();
        }
    }

    std::uint32_t sizeBits_;
    std::uint32_t indexBits_;
    std::uint32_t indexDeltaBits_;
    std::uint32_t unitTicks_;
};

}  // namespace

std::unique_ptr<Depacketizer> MakeAacDepacketizer(const MediaDescription& media) {
    return std::make_unique<AacDepacketizer>(media);
}

}  // namespace transport
