/*
 * Sorts each unit by the start code it opens with and turns those that hold a picture into frames.
 * Header bytes that come ahead of a picture, or from SetConfig, are kept in config_, which
 * FinishWithConfig copies in front of an intra picture, using buffer_ for the joined bytes. Finish
 * is the usual way out, and there intra pictures are also probed for the size and frame rate that
 * the base class publishes. Units that bring headers alone yield no frame but prepare config_ for
 * the pictures behind them.
 */
#include "rtsp/media/Mpeg4PacketHandler.h"

#include <algorithm>
#include <charconv>

#include "rtsp/codecs/Mpeg4VolInfo.h"
#include "rtsp/codecs/StartCodes.h"

using KORVELPI::ByteSpan;

namespace {

// The bytes that follow 00 00 01. Those below the first layer's begin a video object.
constexpr std::uint8_t kFirstLayer = 0x20;
constexpr std::uint8_t kLastLayer = 0x2F;
constexpr std::uint8_t kSequence = 0xB0;
constexpr std::uint8_t kUserData = 0xB2;
constexpr std::uint8_t kGroupOfVop = 0xB3;
constexpr std::uint8_t kVop = 0xB6;

constexpr std::size_t kStartCodeSize = kStartCodePrefixSize + 1;
/// How far behind a sequence header its first picture is looked for.
constexpr std::size_t kSequenceHeaderReach = 1024;
constexpr std::size_t kMaxConfigSize = 65536;
// Reported for an intra picture in which ProbeLayer finds no complete layer header.
constexpr SPictureSize kSizeWithoutLayer{640, 480};

/// The offset of the first start code of the range that at least one byte follows.
std::optional<std::size_t> FindCode(ByteSpan data, std::uint8_t first, std::uint8_t last) {
    // At least one byte must lie behind the code, because FindVop reads it without a check of its
    // own. A code in the last four bytes of the range therefore counts as absent.
    for (auto at = FindStartCodePrefix(data); at && *at + kStartCodeSize < data.size();
         at = FindStartCodePrefix(data, *at + 1)) {
        const std::uint8_t code = data[*at + kStartCodePrefixSize];
        if (code >= first && code <= last) return at;
    }
    return std::nullopt;
}

struct SVop {
    std::size_t offset;
    EFrameType type;
};

std::optional<SVop> FindVop(ByteSpan data) {
    const std::optional<std::size_t> at = FindCode(data, kVop, kVop);
    if (!at) return std::nullopt;
    // The top two bits hold the coding type, 0 to 3, and the frame types are numbered one higher.
    // A byte of 0x40 gives 1 and so the type with value 2.
    return SVop{*at, static_cast<EFrameType>((data[*at + kStartCodeSize] >> 6) + 1)};
}

}  // namespace

Mpeg4PacketHandler::Mpeg4PacketHandler(KMRTSP::IMediaBuffer& buffer)
    : VideoMediaSessionPacketHandler(
          {.mediaType = EMediaTypeId::Mpeg4, .bytesPerPixel = 0.375, .minimumBufferSize = 76800}),
      buffer_(buffer) {}

void Mpeg4PacketHandler::SetConfig(std::string_view hex) {
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char* const digits = &hex[2 * i];
        // Both digits must be consumed. "4G" stops after the first, and the whole text is then
        // dropped, with config_ left as it was.
        if (std::from_chars(digits, digits + 2, bytes[i], 16).ptr != digits + 2) return;
    }
    KeepConfig(bytes);
}

std::optional<SVideoFrame> Mpeg4PacketHandler::ProcessUnit(const SVideoUnit& unit) {
    const ByteSpan data = unit.data;
    // The start code has to open the unit, not merely occur in it. The size test comes first, so
    // that the prefix and the code byte can be read.
    if (data.size() <= kStartCodeSize || !FindStartCodePrefix(data.first(kStartCodePrefixSize))) {
        return std::nullopt;
    }

    const std::uint8_t code = data[kStartCodePrefixSize];
    if (code < kFirstLayer) return ProcessVideoObject(unit);
    if (code == kUserData) {
        SetUserData(unit);
        return std::nullopt;
    }
    if (code == kSequence) {
        // A picture within reach means that the unit carries its own headers and can go out as it
        // is. Otherwise the unit is kept as configuration and no frame results.
        const std::optional<SVop> vop = FindVop(data.first(std::min(data.size(), kSequenceHeaderReach)));
        if (vop) return Finish(unit, vop->type);
        KeepConfig(data);
        return std::nullopt;
    }

    const std::optional<SVop> vop = FindVop(data);
    if (!vop) return std::nullopt;
    if (code <= kLastLayer) {
        KeepConfig(data.first(vop->offset));
    } else if (code == kGroupOfVop) {
        // A group header brings no layer header, so its picture needs a kept configuration, and it
        // has to be an intra picture to be let through.
        if (config_.empty() || vop->type != EFrameType::Intra) return std::nullopt;
    } else if (code != kVop) {
        return std::nullopt;
    }
    return FinishWithConfig(unit, vop->type);
}

std::optional<SVideoFrame> Mpeg4PacketHandler::ProcessVideoObject(const SVideoUnit& unit) {
    const std::optional<SVop> vop = FindVop(unit.data);
    if (!vop) return std::nullopt;
    const std::optional<std::size_t> layer = FindCode(unit.data, kFirstLayer, kFirstLayer);
    // With the layer header ahead of the picture, nothing has to be joined.
    if (layer && *layer < vop->offset) return Finish(unit, vop->type);
    KeepConfig(unit.data.first(vop->offset));
    return std::nullopt;
}

std::optional<SVideoFrame> Mpeg4PacketHandler::Finish(const SVideoUnit& unit, EFrameType type) {
    // Other pictures usually come without a layer header, and probing them would set the size back
    // to kSizeWithoutLayer.
    if (type == EFrameType::Intra) ProbeLayer(unit.data);
    return WholePicture(unit, type);
}

std::optional<SVideoFrame> Mpeg4PacketHandler::FinishWithConfig(const SVideoUnit& unit, EFrameType type) {
    if (type != EFrameType::Intra) return Finish(unit, type);
    // Without a configuration a key frame cannot be decoded, so a stream does not start with it.
    if (config_.empty()) return IsStarted() ? std::optional(WholePicture(unit, type)) : std::nullopt;

    const std::size_t size = config_.size() + unit.data.size();
    const std::span<std::uint8_t> joined = buffer_.GetBuffer(size);
    // The buffer may give less than was asked for. The picture is then dropped and its joined size
    // noted for OversizeBytes.
    if (joined.size() < size) {
        NoteOversize(size);
        return std::nullopt;
    }
    // The inner copy returns the end of the configuration, which is where the unit begins: 30
    // bytes of configuration put the unit at offset 30.
    std::copy(unit.data.begin(), unit.data.end(), std::copy(config_.begin(), config_.end(), joined.begin()));
    return Finish({joined, unit.time}, type);
}

void Mpeg4PacketHandler::KeepConfig(ByteSpan bytes) {
    // Anything larger is ignored, and the earlier configuration stays in use.
    if (bytes.size() <= kMaxConfigSize) config_.assign(bytes.begin(), bytes.end());
}

void Mpeg4PacketHandler::ProbeLayer(ByteSpan frame) {
    const std::optional<std::size_t> layer = FindCode(frame, kFirstLayer, kLastLayer);
    const ByteSpan header = layer ? frame.subspan(*layer + kStartCodeSize) : ByteSpan{};
    // The layer header ends at the next start code. Without one its end is unknown, so it is
    // treated like a missing header.
    const std::optional<std::size_t> end = FindStartCodePrefix(header);
    if (!end) {
        SetSize(kSizeWithoutLayer);
        SetFrameRate(kDefaultFrameRate);
        return;
    }

    const Mpeg4VolInfo info = Mpeg4VolInfo::Parse(header.first(*end));
    SetSize({static_cast<int>(info.width), static_cast<int>(info.height)});
    // A stream without a fixed increment keeps the rate set before. The result is cut to a whole
    // number: 30000 / 1001 gives 29.
    if (info.fixed_vop_time_increment != 0 && info.vop_time_increment_resolution != 0) {
        SetFrameRate(static_cast<int>(info.vop_time_increment_resolution / info.fixed_vop_time_increment));
    }
}
