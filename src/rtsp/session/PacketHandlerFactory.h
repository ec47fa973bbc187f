/// Which codecs a session carries, and with which handlers.
#pragma once

#include <memory>
#include <string_view>

#include "platform/rtsp/Sdp.h"
#include "rtsp/media/PacketHandler.h"
#include "rtsp/session/TrackKind.h"

bool IsSupportedCodec(ETrackKind kind, std::string_view codecName);

/// Each handler is told what the description says of its stream; null for a codec that is not supported.
std::unique_ptr<VideoMediaSessionPacketHandler> CreateVideoPacketHandler(const transport::MediaDescription& track,
                                                                         KMRTSP::IMediaBuffer& buffer);
std::unique_ptr<AudioMediaSessionPacketHandler> CreateAudioPacketHandler(const transport::MediaDescription& track,
                                                                         KMRTSP::IMediaBuffer& buffer);
std::unique_ptr<MetadataPacketHandler> CreateMetadataPacketHandler(const transport::MediaDescription& track);
