/*
 * Finds the packet handler for a codec name in two constant tables, one for video and one for
 * audio. The support check and the creating functions search the same tables, so a video or audio
 * codec that passes the check also gets a handler. A table's creator does the setup peculiar to
 * its codec; the properties common to the medium are set afterwards.
 */
#include "rtsp/session/PacketHandlerFactory.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "rtsp/media/AudioPacketHandlers.h"
#include "rtsp/media/H264PacketHandler.h"
#include "rtsp/media/H265PacketHandler.h"
#include "rtsp/media/JpegPacketHandler.h"
#include "rtsp/media/Mpeg4PacketHandler.h"

using KMRTSP::IMediaBuffer;
using transport::MediaDescription;

namespace {

using VideoHandler = std::unique_ptr<VideoMediaSessionPacketHandler>;
using AudioHandler = std::unique_ptr<AudioMediaSessionPacketHandler>;

// One row of a table. The creators share this signature so that they fit in one array, and leave
// unnamed what they do not need.
template <typename Handler>
struct SCodec {
    std::string_view name;
    Handler (*create)(const MediaDescription&, IMediaBuffer&);
};

template <typename Handler>
VideoHandler WithParameterSets(const MediaDescription& track, std::initializer_list<std::string_view> attributes) {
    auto handler = std::make_unique<Handler>();
    // Called once per attribute in the order given; an attribute missing from the description is
    // passed as an empty string.
    for (const std::string_view name : attributes) handler->SetSpropParameterSets(track.Parameter(name).value_or(""));
    return handler;
}

VideoHandler CreateH264(const MediaDescription& track, IMediaBuffer&) {
    return WithParameterSets<H264PacketHandler>(track, {"sprop-parameter-sets"});
}

// H.265 describes its parameter sets in three attributes. They are handed over in the order of
// their references: an SPS names its VPS, and a PPS its SPS.
VideoHandler CreateH265(const MediaDescription& track, IMediaBuffer&) {
    return WithParameterSets<ipcam::H265PacketHandler>(track, {"sprop-vps", "sprop-sps", "sprop-pps"});
}

VideoHandler CreateMpeg4(const MediaDescription& track, IMediaBuffer& buffer) {
    auto handler = std::make_unique<Mpeg4PacketHandler>(buffer);
    handler->SetConfig(track.Parameter("config").value_or(""));
    return handler;
}

VideoHandler CreateJpeg(const MediaDescription&, IMediaBuffer&) {
    return std::make_unique<JpegPacketHandler>();
}

// The extra constructor arguments are fixed at compile time, so each instantiation is a plain
// function that fits the table. This is how one class serves both PCMU and PCMA.
template <typename Handler, auto... kArguments>
AudioHandler CreateAudio(const MediaDescription&, IMediaBuffer& buffer) {
    return std::make_unique<Handler>(buffer, kArguments...);
}

// The array size must equal the number of rows. A larger one compiles, but leaves rows with an
// empty name and a null creator.
constexpr std::array<SCodec<VideoHandler>, 4> kVideoCodecs = {{
    {"H264", CreateH264},
    {"H265", CreateH265},
    {"MP4V-ES", CreateMpeg4},
    {"JPEG", CreateJpeg},
}};

constexpr std::array<SCodec<AudioHandler>, 5> kAudioCodecs = {{
    {"G726-32", CreateAudio<G726_32AudioPacketHandler>},
    {"L16", CreateAudio<L16AudioPacketHandler>},
    {"PCMU", CreateAudio<PcmMuLawAudioPacketHandler, PcmMuLawAudioPacketHandler::Input::MuLaw>},
    {"PCMA", CreateAudio<PcmMuLawAudioPacketHandler, PcmMuLawAudioPacketHandler::Input::ALaw>},
    {"MPEG4-GENERIC", CreateAudio<AACAudioPacketHandler>},
}};

// Names are compared exactly: "H264" is found, "h264" is not. The result points into a table of
// static lifetime and may be kept.
template <typename Handler, std::size_t kCount>
const SCodec<Handler>* Find(const std::array<SCodec<Handler>, kCount>& codecs, std::string_view name) {
    const auto found = std::ranges::find(codecs, name, &SCodec<Handler>::name);
    return found == codecs.end() ? nullptr : &*found;
}

}  // namespace

bool IsSupportedCodec(ETrackKind kind, std::string_view codecName) {
    if (kind == ETrackKind::Video) return Find(kVideoCodecs, codecName) != nullptr;
    if (kind == ETrackKind::Metadata) return codecName == "METADATA" || codecName == "VND.ONVIF.METADATA";
    // A back-channel ends up here too and is judged by the audio codecs.
    return Find(kAudioCodecs, codecName) != nullptr;
}

VideoHandler CreateVideoPacketHandler(const MediaDescription& track, IMediaBuffer& buffer) {
    const auto* codec = Find(kVideoCodecs, track.codecName);
    if (codec == nullptr) return nullptr;
    VideoHandler handler = codec->create(track, buffer);
    handler->SetCodecName(track.codecName);
    return handler;
}

AudioHandler CreateAudioPacketHandler(const MediaDescription& track, IMediaBuffer& buffer) {
    const auto* codec = Find(kAudioCodecs, track.codecName);
    if (codec == nullptr) return nullptr;
    AudioHandler handler = codec->create(track, buffer);
    // These are set after construction, so a handler's constructor cannot rely on them.
    handler->SetCodecName(track.codecName);
    handler->SetChannels(track.channels);
    handler->SetSampleRate(track.clockRate);
    return handler;
}

std::unique_ptr<MetadataPacketHandler> CreateMetadataPacketHandler(const MediaDescription& track) {
    if (!IsSupportedCodec(ETrackKind::Metadata, track.codecName)) return nullptr;
    return std::make_unique<MetadataPacketHandler>();
}
