/*
 * Holds the GStreamer side of the clips: the launch-line parts for each codec, the back-channel's
 * caps and its entry in a session description, the push of frames into an appsrc and the reading
 * of RTP packets. The caps from FormOf have to match the frames that PushFrame feeds to the same
 * source, since the payloader goes by them. BackchannelFormat supplies the payload type for both
 * the caps and the session description, so that the two agree. The codec tables are built at first
 * use and only read after that.
 */
#include "camera/media/Tracks.h"

#include <fmt/core.h>
#include <gst/app/gstappsrc.h>
#include <gst/rtp/gstrtpbuffer.h>

#include <algorithm>
#include <map>
#include <vector>

namespace sim {

TrackForm FormOf(const VideoFormat& format) {
    static const std::map<VideoCodec, TrackForm> kForms = {
        {VideoCodec::H264, {"video/x-h264,stream-format=byte-stream,alignment=au", "rtph264pay pt=96"}},
        {VideoCodec::H265, {"video/x-h265,stream-format=byte-stream,alignment=au", "rtph265pay pt=96"}},
        {VideoCodec::Jpeg, {"image/jpeg", "rtpjpegpay pt=26"}},
        {VideoCodec::Mpeg4, {"video/mpeg,mpegversion=4,systemstream=false", "rtpmp4vpay pt=96"}},
    };
    // A copy, since the size and rate are added to it and the shared table must keep its entry as
    // it is.
    TrackForm form = kForms.at(format.codec);
    // 640x480 at 25 frames a second adds ",width=640,height=480,framerate=25/1".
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

namespace {

/// The payload type and the name of the back-channel's format in that codec.
const std::pair<int, std::string_view>& BackchannelFormat(AudioCodec codec) {
    // Dynamic types other than the sending tracks' show whether the client uses the type that it was offered.
    static const std::map<AudioCodec, std::pair<int, std::string_view>> kFormats = {
        {AudioCodec::Pcmu, {0, "PCMU"}},
        {AudioCodec::Pcma, {8, "PCMA"}},
        {AudioCodec::L16, {99, "L16"}},
        {AudioCodec::G726, {100, "G726-32"}},
    };
    // There is no entry for Aac, for which at() throws std::out_of_range.
    return kFormats.at(codec);
}

}  // namespace

std::string BackchannelCaps(AudioCodec codec) {
    const auto& [payloadType, name] = BackchannelFormat(codec);
    return fmt::format("application/x-rtp,media=audio,payload={},clock-rate=8000,encoding-name={}", payloadType, name);
}

std::string ListOnBackchannelFirst(std::string_view description, AudioCodec codec) {
    const auto& [payloadType, name] = BackchannelFormat(codec);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < description.size();) {
        // A last line without a line break is kept too: find gives npos, min cuts that to the
        // text's size, and end + 2 then ends the loop.
        const std::size_t end = std::min(description.find("\r\n", at), description.size());
        lines.emplace_back(description.substr(at, end - at));
        at = end + 2;
    }
    std::string listed;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        // The section of a media line runs to the next "m=" or to the end, so an a=sendonly of
        // another track does not count for this one.
        std::size_t next = line + 1;
        while (next < lines.size() && !lines[next].starts_with("m=")) ++next;
        const bool sendonly =
            lines[line].starts_with("m=audio ") &&
            std::find(lines.begin() + line, lines.begin() + next, "a=sendonly") != lines.begin() + next;
        if (!sendonly) {
            listed += lines[line] + "\r\n";
            continue;
        }
        // "m=audio 0 RTP/AVP 0" becomes "m=audio 0 RTP/AVP 100 0".
        std::string media = lines[line];
        const std::size_t formats = media.find(' ', media.find("RTP/AVP")) + 1;
        media.insert(formats, fmt::format("{} ", payloadType));
        // A dynamic type such as 100 means nothing to the client without an rtpmap. The clock rate
        // is the one in BackchannelCaps.
        listed += media + "\r\n" + fmt::format("a=rtpmap:{} {}/8000\r\n", payloadType, name);
    }
    return listed;
}

void PushFrame(GstElement* source, const Clip& clip, size_t number) {
    // The clip has to have at least one frame. With 10 frames, number 23 takes frame 3, while its
    // timestamp is 23 durations, so time keeps rising as the clip loops.
    const Clip::Frame& frame = clip.frames[number % clip.frames.size()];
    // Points at the clip's bytes without copying them and has no callback for their release, so
    // the clip must outlive the buffer. The read-only flag keeps elements from writing to them,
    // which the const_cast relies on.
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<char*>(frame.bytes.data()),
                                                    frame.bytes.size(), 0, frame.bytes.size(), nullptr, nullptr);
    GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(clip.frameDuration.count());
    GST_BUFFER_PTS(buffer) = GST_BUFFER_DURATION(buffer) * number;
    if (!frame.key) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    // The appsrc takes over the buffer, so it is not released here.
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
}

std::string BytesOf(GstBuffer* buffer) {
    std::string bytes(gst_buffer_get_size(buffer), '\0');
    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
    return bytes;
}

std::optional<HeardPacket> ReadRtp(GstBuffer* buffer) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) return std::nullopt;
    const auto* payload = static_cast<const char*>(gst_rtp_buffer_get_payload(&rtp));
    // The payload is copied before the unmapping below, after which its pointer is no longer
    // valid.
    HeardPacket packet{.payloadType = gst_rtp_buffer_get_payload_type(&rtp),
                       .sequence = gst_rtp_buffer_get_seq(&rtp),
                       .timestamp = gst_rtp_buffer_get_timestamp(&rtp),
                       .payload = std::string(payload, gst_rtp_buffer_get_payload_len(&rtp)),
                       .arrival = std::chrono::steady_clock::now()};
    gst_rtp_buffer_unmap(&rtp);
    return packet;
}

}  // namespace sim
