#include "rtsp/media/H264PacketHandler.h"

#include "rtsp/codecs/StartCodes.h"

using KORVELPI::ByteSpan;

H264PacketHandler::H264PacketHandler()
    : NalPacketHandler({.mediaType = EMediaTypeId::H264, .bytesPerPixel = 0.225, .minimumBufferSize = 262144}) {}

EFrameType H264PacketHandler::FrameTypeFromSliceType(EH264SliceType type) {
    if (type == EH264SliceType::I || type == EH264SliceType::Si) return EFrameType::Intra;
    return type == EH264SliceType::B ? EFrameType::BiPredictive : EFrameType::Predicted;
}

std::optional<SVideoFrame> H264PacketHandler::ProcessUnit(const SVideoUnit& unit) {
    if (unit.data[0] == 0) return ProcessAccessUnit(unit);

    switch (H264NalType(unit.data)) {
    case EH264NalType::Slice:
    case EH264NalType::IdrSlice:
        return ProcessSlice(unit);
    case EH264NalType::PartitionA:
    case EH264NalType::PartitionB:
    case EH264NalType::PartitionC:
        return BeginPicture(unit, EFrameType::Predicted);
    case EH264NalType::Sei:
        SetUserData(unit);
        break;
    case EH264NalType::Sps:
    case EH264NalType::Pps:
        StoreParameterSet(unit.data);
        break;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> H264PacketHandler::ParseParameterSet(ByteSpan nal) {
    if (H264NalType(nal) == EH264NalType::Sps) {
        H264BitReader reader(nal.subspan(1));
        if (!sps_.Parse(reader)) return std::nullopt;
    }
    return H264ParameterSetId(nal);
}

std::optional<SVideoFrame> H264PacketHandler::ProcessSlice(const SVideoUnit& unit) {
    const std::optional<SH264SliceHeader> header = SH264SliceHeader::Parse(unit.data);
    if (!header) return std::nullopt;
    if (header->firstMacroblock != 0) {
        ContinuePicture(unit);
        return std::nullopt;
    }

    const EFrameType type = FrameTypeFromSliceType(header->type);
    // Only now, since the SDP's parameter sets are often stale and replaced before the first picture.
    if (type == EFrameType::Intra && sps_.parsed) {
        SetSize({static_cast<int>(sps_.Width()), static_cast<int>(sps_.Height())});
        SetFrameRate(sps_.fixedFrameRate ? sps_.frameRate : kDefaultFrameRate);
    }
    return BeginPicture(unit, type);
}

std::optional<SVideoFrame> H264PacketHandler::ProcessAccessUnit(const SVideoUnit& unit) const {
    if (!KORVELPI::AsText(unit.data).starts_with(KORVELPI::AsText(kLongStartCode))) return std::nullopt;

    NalUnitScanner units(unit.data);
    while (const auto nal = units.Next()) {
        const EH264NalType type = H264NalType(*nal);
        if (type != EH264NalType::Slice && type != EH264NalType::IdrSlice) continue;
        if (const auto header = SH264SliceHeader::Parse(*nal)) {
            return WholePicture(unit, FrameTypeFromSliceType(header->type));
        }
    }
    return std::nullopt;
}
