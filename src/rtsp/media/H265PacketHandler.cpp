#include "rtsp/media/H265PacketHandler.h"

namespace ipcam {
namespace {

constexpr std::uint8_t kFirstSegmentOfPicture = 0x80;

EFrameType FrameTypeFromSliceType(EH265SliceType type) {
    if (type == EH265SliceType::I) return EFrameType::Intra;
    return type == EH265SliceType::B ? EFrameType::BiPredictive : EFrameType::Predicted;
}

}  // namespace

H265PacketHandler::H265PacketHandler()
    : NalPacketHandler({.mediaType = EMediaTypeId::H265, .bytesPerPixel = 0.2, .minimumBufferSize = 262144}) {}

std::optional<SVideoFrame> H265PacketHandler::ProcessUnit(const SVideoUnit& unit) {
    if (unit.data.size() <= kH265NalHeaderSize) return std::nullopt;

    const EH265NalType type = H265NalType(unit.data);
    if (type == EH265NalType::PrefixSei) {
        SetUserData(unit);
    } else if (!IsH265Slice(type)) {
        StoreParameterSet(unit.data);
    } else if ((unit.data[kH265NalHeaderSize] & kFirstSegmentOfPicture) == 0) {
        ContinuePicture(unit);
    } else {
        return ProcessFirstSlice(unit);
    }
    return std::nullopt;
}

std::optional<SVideoFrame> H265PacketHandler::ProcessFirstSlice(const SVideoUnit& unit) {
    const auto header = parser_.ParseFirstSlice(unit.data);
    if (!header) {
        EndPicture();
        return std::nullopt;
    }

    const EFrameType type = FrameTypeFromSliceType(header->type);
    // Only now, since the SDP's parameter sets are often stale and replaced before the first picture.
    if (type == EFrameType::Intra && header->size) {
        SetSize(*header->size);
        SetFrameRate(parser_.FrameRate());
    }
    return BeginPicture(unit, type);
}

}  // namespace ipcam
