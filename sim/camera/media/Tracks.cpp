#include "camera/media/Tracks.h"

#include <fmt/core.h>
#include <gst/app/gstappsrc.h>

#include <map>

namespace sim {

TrackForm FormOf(const VideoFormat& format) {
    static const std::map<VideoCodec, TrackForm> kForms = {
        {VideoCodec::H264, {"video/x-h264,stream-format=byte-stream,alignment=au", "rtph264pay pt=96"}},
        {VideoCodec::H265, {"video/x-h265,stream-format=byte-stream,alignment=au", "rtph265pay pt=96"}},
        {VideoCodec::Jpeg, {"image/jpeg", "rtpjpegpay pt=26"}},
        {VideoCodec::Mpeg4, {"video/mpeg,mpegversion=4,systemstream=false", "rtpmp4vpay pt=96"}},
    };
    TrackForm form = kForms.at(format.codec);
    form.caps += fmt::format(",width={},height={},framerate={}/1", format.width, format.height, format.frameRate);
    return form;
}

TrackForm FormOf(AudioCodec codec) {
    static const std::map<AudioCodec, TrackForm> kForms = {
        {AudioCodec::Pcmu, {"audio/x-mulaw,rate=8000,channels=1", "rtppcmupay pt=0"}},
        {AudioCodec::Pcma, {"audio/x-alaw,rate=8000,channels=1", "rtppcmapay pt=8"}},
        {AudioCodec::L16, {"audio/x-raw,format=S16BE,layout=interleaved,rate=8000,channels=1", "rtpL16pay pt=97"}},
        {AudioCodec::G726, {"audio/x-adpcm,layout=g726,bitrate=32000,rate=8000,channels=1", "rtpg726pay pt=97"}},
        {AudioCodec::Aac,
         {"audio/mpeg,mpegversion=4,stream-format=raw,rate=16000,channels=1,codec_data=(buffer)1408",
          "rtpmp4gpay pt=97"}},
    };
    return kForms.at(codec);
}

void PushFrame(GstElement* source, const Clip& clip, size_t number) {
    const Clip::Frame& frame = clip.frames[number % clip.frames.size()];
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<char*>(frame.bytes.data()),
                                                    frame.bytes.size(), 0, frame.bytes.size(), nullptr, nullptr);
    GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(clip.frameDuration.count());
    GST_BUFFER_PTS(buffer) = GST_BUFFER_DURATION(buffer) * number;
    if (!frame.key) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
}

std::string BytesOf(GstBuffer* buffer) {
    std::string bytes(gst_buffer_get_size(buffer), '\0');
    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace sim
