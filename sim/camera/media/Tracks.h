/// How clips go into GStreamer's RTP payloaders.
#pragma once

#include <gst/gst.h>

#include <optional>
#include <string>
#include <string_view>

#include "camera/media/Clip.h"

namespace sim {

/// Parts of a launch line: the caps of the source, and the element behind it.
struct TrackForm {
    std::string caps;
    std::string payloader;
};

TrackForm FormOf(const VideoFormat& format);
TrackForm FormOf(AudioCodec codec);
/// The caps of RTP in that codec towards the camera, with a payload type of its own for each.
std::string BackchannelCaps(AudioCodec codec);
/// The session description with a format in that codec named first on the line of each back-channel.
std::string ListOnBackchannelFirst(std::string_view description, AudioCodec codec);

/// Gives an appsrc the frame with that number of the looping clip.
void PushFrame(GstElement* source, const Clip& clip, size_t number);
std::string BytesOf(GstBuffer* buffer);
/// Empty when the buffer is no RTP packet.
std::optional<HeardPacket> ReadRtp(GstBuffer* buffer);

}  // namespace sim
