#include "rtsp/codecs/H265ParameterSets.h"

#include "rtsp/codecs/BitReader.h"

using KORVELPI::ByteSpan;

namespace {

constexpr std::uint32_t kChroma444 = 3;
constexpr std::uint32_t kMaxLayerSetsMinus1 = 1023;
/// The longest side that the highest level allows (A.4.1).
constexpr std::uint32_t kMaxSide = 16888;
constexpr std::size_t kProfileBits = 88;
constexpr std::size_t kLevelBits = 8;
constexpr std::uint32_t kSubLayerSlots = 8;

/// 7.3.3
void SkipProfileTierLevel(BitReader& reader, std::uint32_t subLayersMinus1) {
    reader.SkipBits(kProfileBits + kLevelBits);
    if (subLayersMinus1 == 0) return;

    std::size_t subLayerBits = 0;
    for (std::uint32_t i = 0; i < subLayersMinus1; ++i) {
        if (reader.ReadBit()) subLayerBits += kProfileBits;
        if (reader.ReadBit()) subLayerBits += kLevelBits;
    }
    reader.SkipBits(2 * (kSubLayerSlots - subLayersMinus1) + subLayerBits);
}

bool IsUsableSide(std::uint32_t samples) {
    return samples > 0 && samples <= kMaxSide;
}

}  // namespace

std::optional<std::uint32_t> H265ParameterSets::Parse(ByteSpan nal) {
    if (nal.size() <= kH265NalHeaderSize) return std::nullopt;
    const ByteSpan payload = nal.subspan(kH265NalHeaderSize);
    switch (H265NalType(nal)) {
    case EH265NalType::Vps:
        return ParseVps(payload);
    case EH265NalType::Sps:
        return ParseSps(payload);
    case EH265NalType::Pps:
        return ParsePps(payload);
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> H265ParameterSets::ParseVps(ByteSpan payload) {
    H264BitReader reader(payload);
    const std::uint32_t id = reader.ReadBits(4);
    reader.SkipBits(8);  // Base layer flags and the number of layers.
    const std::uint32_t subLayersMinus1 = reader.ReadBits(3);
    reader.SkipBits(17);  // Temporal nesting and reserved bits.
    SkipProfileTierLevel(reader, subLayersMinus1);

    const std::uint32_t orderings = reader.ReadBit() ? subLayersMinus1 + 1 : 1;
    for (std::uint32_t i = 0; i < 3 * orderings; ++i) reader.ReadUe();
    const std::size_t layers = reader.ReadBits(6) + 1;
    const std::uint32_t layerSetsMinus1 = reader.ReadUe();
    if (layerSetsMinus1 > kMaxLayerSetsMinus1) return std::nullopt;
    reader.SkipBits(layerSetsMinus1 * layers);

    const bool hasTiming = reader.ReadBit();
    if (!reader.Ok()) return std::nullopt;
    if (hasTiming) {
        const std::uint32_t unitsInTick = reader.ReadBits(32);
        const std::uint32_t timeScale = reader.ReadBits(32);
        if (reader.Ok() && unitsInTick != 0) frameRate_ = FrameRateFromTicks(timeScale, unitsInTick);
    }
    return id;
}

std::optional<std::uint32_t> H265ParameterSets::ParseSps(ByteSpan payload) {
    H264BitReader reader(payload);
    reader.SkipBits(4);  // The VPS's id.
    const std::uint32_t subLayersMinus1 = reader.ReadBits(3);
    reader.SkipBits(1);  // Temporal nesting.
    SkipProfileTierLevel(reader, subLayersMinus1);

    const std::uint32_t id = reader.ReadUe();
    const std::uint32_t chromaFormat = reader.ReadUe();
    if (chromaFormat == kChroma444) reader.SkipBits(1);
    const std::uint32_t width = reader.ReadUe();
    const std::uint32_t height = reader.ReadUe();
    if (!reader.Ok() || id >= sps_.size() || chromaFormat > kChroma444) return std::nullopt;
    if (!IsUsableSide(width) || !IsUsableSide(height)) return std::nullopt;
    sps_[id] = SPictureSize{static_cast<int>(width), static_cast<int>(height)};
    return id;
}

std::optional<std::uint32_t> H265ParameterSets::ParsePps(ByteSpan payload) {
    H264BitReader reader(payload);
    const std::uint32_t id = reader.ReadUe();
    const std::uint32_t spsId = reader.ReadUe();
    reader.SkipBits(2);  // Dependent slice segments and the output flag.
    const std::uint32_t extraBits = reader.ReadBits(3);
    if (!reader.Ok() || id >= pps_.size() || spsId >= sps_.size()) return std::nullopt;
    pps_[id] = SPps{static_cast<std::uint8_t>(spsId), static_cast<std::uint8_t>(extraBits)};
    return id;
}

std::optional<H265ParameterSets::SFirstSlice> H265ParameterSets::ParseFirstSlice(ByteSpan nal) const {
    if (nal.size() <= kH265NalHeaderSize) return std::nullopt;
    H264BitReader reader(nal.subspan(kH265NalHeaderSize));
    // The first-segment flag, and no_output_of_prior_pics_flag where there is one.
    reader.SkipBits(IsH265RandomAccess(H265NalType(nal)) ? 2 : 1);
    const std::uint32_t ppsId = reader.ReadUe();
    if (ppsId >= pps_.size() || !pps_[ppsId]) return std::nullopt;

    reader.SkipBits(pps_[ppsId]->extraSliceHeaderBits);
    const EH265SliceType type{reader.ReadUe()};
    if (!reader.Ok() || type > EH265SliceType::I) return std::nullopt;
    return SFirstSlice{type, sps_[pps_[ppsId]->spsId]};
}
