/*
 * Turns stored pictures into RTP packets with the ONVIF replay extension. GStreamer's payloader
 * cuts a whole clip up once for each format, and the payloads are kept, grouped by picture, along
 * with the SDP made from their caps. ReplayPacketizer then looks up a picture's payloads by its
 * number and puts a header of its own before each. Packets and Renumber draw on the same sequence
 * counter, so they have to be called in the order in which the packets are sent.
 */
#include "camera/storage/ReplayPackets.h"

#include <fmt/core.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/sdp/sdp.h>

#include <algorithm>
#include <list>
#include <utility>

#include "camera/GlibPointers.h"
#include "camera/media/Tracks.h"

namespace sim {
namespace {

namespace chrono = std::chrono;

// Version 2 in the top two bits (0x80) and the extension bit (0x10).
constexpr std::uint8_t kVersionWithExtension = 0x90;
constexpr std::uint8_t kMarker = 0x80;
constexpr std::uint32_t kSource = 0x4B565231;
constexpr size_t kRtpHeaderSize = 12;
constexpr size_t kSequenceOffset = 2;
using RtpTicks = chrono::duration<std::int64_t, std::ratio<1, 90000>>;

// ONVIF Streaming Specification, 6.3.
constexpr std::uint16_t kReplayProfile = 0xABAC;
// The extension's length in 32-bit words: 8 bytes of time, 1 of flags, 1 of request number and 2
// of padding make 12 bytes.
constexpr std::uint16_t kReplayWords = 3;
constexpr std::uint8_t kCleanPoint = 0x80;
constexpr std::uint8_t kEndOfSection = 0x40;
constexpr std::uint8_t kDiscontinuity = 0x20;
constexpr std::uint8_t kTerminal = 0x10;
// From 1900, where NTP starts, to 1970: 25567 days of 86400 seconds.
constexpr chrono::seconds kNtpEpochOffset{2208988800};

/// A clip as GStreamer's payloader cuts it up.
struct PayloadedClip {
    VideoFormat format;
    std::string description;
    std::uint8_t payloadType = 0;
    std::vector<std::vector<std::string>> pictures;
};

std::string Describe(const GstCaps* caps) {
    GstSDPMedia* media = nullptr;
    gst_sdp_media_new(&media);
    gst_sdp_media_set_media_from_caps(caps, media);
    gst_sdp_media_set_proto(media, "RTP/AVP");
    gst_sdp_media_add_attribute(media, "control", "track1");
    const std::string text = TakeText(gst_sdp_media_as_text(media));
    gst_sdp_media_free(media);
    return "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=Recording\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=control:*\r\n" + text;
}

void Collect(GstAppSink* sink, PayloadedClip& result) {
    std::vector<std::string> payloads;
    // Gives null at the end of the stream, so that has to be signalled before this is called, or
    // the loop would wait for ever.
    while (GstSample* sample = gst_app_sink_pull_sample(sink)) {
        if (result.description.empty()) result.description = Describe(gst_sample_get_caps(sample));
        const std::string packet = BytesOf(gst_sample_get_buffer(sample));
        gst_sample_unref(sample);
        // The byte holds the marker bit and the type: 0xE0 without the marker is 0x60, type 96.
        result.payloadType = static_cast<std::uint8_t>(packet.at(1) & ~kMarker);
        payloads.push_back(packet.substr(kRtpHeaderSize));
        // The marker is on the last packet of a picture, so the payloads gathered so far make up
        // one picture.
        if (packet[1] & kMarker) result.pictures.push_back(std::exchange(payloads, {}));
    }
}

PayloadedClip Payload(const VideoFormat& format) {
    const TrackForm form = FormOf(format);
    const std::string line = fmt::format(R"(appsrc name=in format=time caps="{}" ! {} ! appsink name=out sync=false)",
                                         form.caps, form.payloader);
    const Ref<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_parse_launch(line.c_str(), nullptr))));
    const Ref<GstElement> in(gst_bin_get_by_name(GST_BIN(pipeline.get()), "in"));
    const Ref<GstElement> out(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    // Comes before the pushes, since an appsrc that is not yet started refuses buffers.
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);

    const Clip& clip = GetClip(format);
    for (size_t number = 0; number < clip.frames.size(); ++number) PushFrame(in.get(), clip, number);
    gst_app_src_end_of_stream(GST_APP_SRC(in.get()));
    PayloadedClip result{format};
    Collect(GST_APP_SINK(out.get()), result);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return result;
}

const PayloadedClip& Payloaded(const VideoFormat& format) {
    // A list, since callers keep references to its entries and these must survive later additions.
    static std::list<PayloadedClip> clips;
    static std::mutex mutex;
    // Held while a clip is being cut up too, so that two threads asking for a new format do not
    // both do the work.
    const std::lock_guard lock(mutex);
    const auto known = std::ranges::find(clips, format, &PayloadedClip::format);
    return known != clips.end() ? *known : clips.emplace_back(Payload(format));
}

// Appends the lowest bytes of the value, highest first: 0x1234 in 2 bytes gives 0x12, 0x34. Higher
// bits are dropped, which is how the timestamps wrap.
void AppendBig(std::string& bytes, std::uint64_t value, int size) {
    while (size-- > 0) bytes += static_cast<char>(value >> (8 * size));
}

std::uint64_t NtpTimestamp(Storage::Time time) {
    const auto whole = chrono::floor<chrono::seconds>(time);
    // Below 10^9, so the shift by 32 bits still fits. One nanosecond becomes 5 units (4.29 rounded
    // up), which a client reads as 1.16 and rounds down to 1; 4 units would give it 0.
    const auto nanoseconds = static_cast<std::uint64_t>(chrono::nanoseconds(time - whole).count());
    const auto seconds = static_cast<std::uint64_t>((whole.time_since_epoch() + kNtpEpochOffset).count());
    // Rounded up, so that a client that rounds down comes to the same time.
    return seconds << 32 | ((nanoseconds << 32) + std::nano::den - 1) / std::nano::den;
}

}  // namespace

std::string DescribeReplay(const VideoFormat& format) {
    return Payloaded(format).description;
}

std::vector<std::string> ReplayPacketizer::Packets(const Storage::Picture& picture, bool endsRange) {
    const PayloadedClip& clip = Payloaded(picture.video);
    // True for the first picture of the request and for the first of each recording.
    const bool jumps = !std::exchange(started_, true) || picture.first;
    // Cut to microseconds first: the conversion multiplies by 9, and nanoseconds since 1970 would
    // overflow 64 bits at that.
    const auto ticks =
        chrono::duration_cast<RtpTicks>(chrono::floor<chrono::microseconds>(picture.time).time_since_epoch());

    std::vector<std::string> packets;
    const auto& payloads = clip.pictures.at(picture.number);
    for (const std::string& payload : payloads) {
        const bool opens = packets.empty();
        const bool closes = packets.size() + 1 == payloads.size();
        // The discontinuity goes on the first packet only, the end marks on the last. A key
        // picture of one packet that opens the replay and ends its range gets 0x80 + 0x20 + 0x10 =
        // 0xB0.
        const unsigned flags = (picture.key ? kCleanPoint : 0) | (opens && jumps ? kDiscontinuity : 0) |
                               (closes && picture.last && marksEnds_ ? kEndOfSection : 0) |
                               (closes && endsRange ? kTerminal : 0);
        std::string& packet = packets.emplace_back();
        AppendBig(packet, kVersionWithExtension, 1);
        AppendBig(packet, clip.payloadType | (closes && setsMarker_ ? kMarker : 0), 1);
        AppendBig(packet, sequence_++, 2);
        AppendBig(packet, static_cast<std::uint64_t>(ticks.count()), 4);
        AppendBig(packet, kSource, 4);
        AppendBig(packet, kReplayProfile, 2);
        AppendBig(packet, kReplayWords, 2);
        AppendBig(packet, NtpTimestamp(picture.time), 8);
        AppendBig(packet, flags, 1);
        AppendBig(packet, requestNumber_, 1);
        AppendBig(packet, 0, 2);
        packet += payload;
    }
    return packets;
}

void ReplayPacketizer::Renumber(std::vector<std::string>& packets) {
    for (std::string& packet : packets) {
        std::string sequence;
        AppendBig(sequence, sequence_++, 2);
        // Overwrites bytes 2 and 3 in place, so the timestamps, flags and payload stay as they
        // were.
        packet.replace(kSequenceOffset, sequence.size(), sequence);
    }
}

}  // namespace sim
