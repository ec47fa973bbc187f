#include "platform/rtsp/rtp/Depacketizer.h"
#include "platform/rtsp/rtp/JpegHeader.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr std::uint8_t kRestartTypeBit = 0x40;
constexpr std::uint8_t kFirstInBandQuality = 128;
constexpr int kBlockSide = 8;
constexpr int kMaxHeaderSide = 255 * kBlockSide;

constexpr std::uint16_t kJpegProfile = 0xFFD8;
constexpr std::uint16_t kReplayProfile = 0xABAC;
constexpr std::size_t kReplayFieldsSize = 12;

/// RFC 2435, 3.1 and 3.1.7.
struct PayloadHeader {
    explicit PayloadHeader(ByteReader& reader) {
        reader.Skip(1);
        offset = reader.U24Be();
        type = reader.U8();
        quality = reader.U8();
        widthBlocks = reader.U8();
        heightBlocks = reader.U8();
        if (type & kRestartTypeBit) {
            restartInterval = reader.U16Be();
            reader.Skip(2);
            type &= ~kRestartTypeBit;
        }
    }

    std::uint32_t offset;
    std::uint8_t type;
    std::uint8_t quality;
    std::uint8_t widthBlocks;
    std::uint8_t heightBlocks;
    std::uint16_t restartInterval = 0;
};

/// A side that the header cannot hold is sent as 0, or by some cameras cut to the field's width.
std::uint16_t PictureSide(std::uint8_t blocks, std::uint16_t described) {
    const auto describedBlocks = static_cast<std::uint8_t>((described + kBlockSide - 1) / kBlockSide);
    const bool overflowed = blocks == 0 || (described > kMaxHeaderSide && blocks == describedBlocks);
    return overflowed ? described : static_cast<std::uint16_t>(blocks * kBlockSide);
}

/// ONVIF sends JPEG segments as a header extension, which in a replay follows the replay's own fields.
void ReadSizeFromExtension(const HeaderExtension& extension, JpegLayout& layout) {
    ByteReader reader(extension.data);
    std::uint16_t profile = reader.U16Be();
    reader.Skip(2);
    if (profile == kReplayProfile) {
        reader.Skip(kReplayFieldsSize);
        profile = reader.U16Be();
        reader.Skip(2);
    }
    while (profile == kJpegProfile && reader.Remaining() > 0) {
        if (AsText(reader.Rest()).starts_with("\xFF\xFF")) {
            reader.Skip(1);
            continue;
        }
        const JpegMarker marker{reader.U16Be()};
        if (marker == JpegMarker::StartOfImage) continue;
        ByteReader segment(reader.Take(reader.U16Be() - std::size_t{2}));
        if (marker != JpegMarker::BaselineFrame && marker != JpegMarker::ExtendedFrame) continue;
        segment.Skip(1);
        layout.height = segment.U16Be();
        layout.width = segment.U16Be();
    }
}

class JpegDepacketizer final : public Depacketizer {
public:
    explicit JpegDepacketizer(const MediaDescription& media) : width_(media.width), height_(media.height) {}

private:
    void Read(const RtpPacket& packet) override {
        ByteReader reader(packet.payload);
        const PayloadHeader header(reader);
        if (!reader.Ok() || header.type > 1) return Drop();
        if (header.offset == 0) {
            if (!BeginPicture(packet, header, reader)) return Drop();
        } else if (!Continues(packet) || header.offset != Assembled().size() - header_.size()) {
            return Drop();
        }
        Add(reader.Rest());
        if (!packet.marker) return;
        constexpr std::string_view kEndOfImage = "\xFF\xD9";
        if (!AsText(Assembled()).ends_with(kEndOfImage)) Add(AsBytes(kEndOfImage));
        Emit(Finish());
    }

    bool BeginPicture(const RtpPacket& packet, const PayloadHeader& header, ByteReader& reader) {
        if (!ReadTables(header.quality, reader)) return false;
        JpegLayout layout{.width = PictureSide(header.widthBlocks, width_),
                          .height = PictureSide(header.heightBlocks, height_),
                          .halfChromaHeight = header.type == 1,
                          .restartInterval = header.restartInterval,
                          .tables = tables_,
                          .precision = precision_};
        if (packet.extension) {
            ReadSizeFromExtension(*packet.extension, layout);
            // The extension need only be sent when the size changes.
            width_ = layout.width;
            height_ = layout.height;
        }
        if (JpegMarker{ByteReader(reader.Rest()).U16Be()} == JpegMarker::StartOfImage) {
            header_.clear();  // The camera left the picture's own headers in.
        } else if (!WriteJpegHeader(layout, header_)) {
            return false;
        }
        Begin(packet);
        Add(header_);
        return true;
    }

    bool ReadTables(std::uint8_t quality, ByteReader& reader) {
        if (quality < kFirstInBandQuality) {
            const auto tables = MakeQuantizationTables(quality);
            KeepTables(quality, 0, tables);
            return true;
        }
        reader.Skip(1);
        const std::uint8_t precision = reader.U8();
        const ByteSpan tables = reader.Take(reader.U16Be());
        // Tables that were sent once for a quality may be left out afterwards (RFC 2435, 3.1.8).
        if (!tables.empty()) KeepTables(quality, precision, tables);
        return reader.Ok() && quality == quality_;
    }

    void KeepTables(std::uint8_t quality, std::uint8_t precision, ByteSpan tables) {
        quality_ = quality;
        precision_ = precision;
        tables_.assign(tables.begin(), tables.end());
    }

    std::uint16_t width_;
    std::uint16_t height_;
    std::uint8_t quality_ = 0;
    std::uint8_t precision_ = 0;
    Bytes tables_;
    Bytes header_;
};

}  // namespace

std::unique_ptr<Depacketizer> MakeJpegDepacketizer(const MediaDescription& media) {
    return std::make_unique<JpegDepacketizer>(media);
}

}  // namespace transport
