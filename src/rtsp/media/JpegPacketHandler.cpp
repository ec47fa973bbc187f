#include "rtsp/media/JpegPacketHandler.h"

#include "rtsp/codecs/JpegSize.h"

JpegPacketHandler::JpegPacketHandler()
    : VideoMediaSessionPacketHandler(
          {.mediaType = EMediaTypeId::Jpeg, .bytesPerPixel = 0.3, .minimumBufferSize = 76800}) {
    SetFrameRate(kDefaultFrameRate);
}

std::optional<SVideoFrame> JpegPacketHandler::ProcessUnit(const SVideoUnit& unit) {
    if (const auto size = ReadJpegSize(unit.data)) SetSize(*size);
    return WholePicture(unit, EFrameType::Intra);
}
