/*
 * Describes the codecs, stream profiles and stream addresses of a camera as text, and lets a
 * client change a profile. The encoder owns the profiles: views read them through Get, and an
 * update edits a copy that is handed back through Set once every value has passed. Blocks of text
 * end with a blank line. Profile numbers start at 1 and have the same range on each channel.
 */
#include <fmt/core.h>

#include <algorithm>

#include "camera/api2/Api2.h"

namespace sim::api2 {
namespace {

using std::to_string;

// These are the codecs that a client may see and choose. MPEG4 is missing here although NameOf
// knows it, so a profile can be shown with it but no update can select it.
constexpr VideoCodec kOfferedCodecs[] = {VideoCodec::Jpeg, VideoCodec::H264, VideoCodec::H265};
constexpr int kThousandths = 1000;

// The lookup throws for a codec without an entry, so a new codec needs its name here before a
// profile can use it. These names also form parameter names such as "H264.BitrateControlType".
std::string NameOf(VideoCodec codec) {
    static const std::map<VideoCodec, std::string> kNames = {{VideoCodec::Jpeg, "MJPEG"},
                                                             {VideoCodec::Mpeg4, "MPEG4"},
                                                             {VideoCodec::H264, "H264"},
                                                             {VideoCodec::H265, "H265"}};
    return kNames.at(codec);
}

// Writes one line that names the codec under the channel's key, then the limits for each
// resolution under a prefix such as "H264.General.640x480.".
std::string DescribeCodec(const Device& device, int channel, VideoCodec codec) {
    std::string block = FormatLines({{"EncodingType", NameOf(codec)}}, '=', ChannelKey(channel));
    for (const PictureSize size : device.options.resolutions) {
        // The limit is given in thousandths of a frame per second, so 30 becomes 30000. A
        // profile's own FrameRate is in whole frames.
        block += FormatLines({{"MaxFPS", to_string(Encoder::kFrameRates.max * kThousandths)},
                              {"MinCBRTargetBitrate", to_string(Encoder::kConstantBitrates.min)},
                              {"MaxCBRTargetBitrate", to_string(Encoder::kConstantBitrates.max)},
                              {"MinVBRTargetBitrate", to_string(Encoder::kVariableBitrates.min)},
                              {"MaxVBRTargetBitrate", to_string(Encoder::kVariableBitrates.max)}},
                             '=', fmt::format("{}.General.{}.", NameOf(codec), FormatSize(size)));
    }
    return block + "\r\n";
}

std::string ViewCodecs(const Device& device, const HttpRequest& request) {
    std::string blocks;
    for (const int channel : ChannelsOf(device, request)) {
        for (const VideoCodec codec : kOfferedCodecs) blocks += DescribeCodec(device, channel, codec);
    }
    return blocks;
}

std::string DescribeProfile(const Device& device, int channel, int number) {
    const Profile& profile = device.encoder.Get(channel, number);
    const std::string codec = NameOf(profile.video.codec);
    Fields fields = {{"Name", profile.name},
                     {"EncodingType", codec},
                     {"IsFixedProfile", Truth(profile.fixed)},
                     {"Resolution", FormatSize({profile.video.width, profile.video.height})},
                     {"FrameRate", to_string(profile.video.frameRate)},
                     {"Bitrate", to_string(profile.kilobitsPerSecond)}};
    // JPEG has no bitrate control line. For the others the name carries the codec, as in
    // "H265.BitrateControlType=VBR".
    if (profile.video.codec != VideoCodec::Jpeg) {
        fields.emplace_back(codec + ".BitrateControlType", profile.constantBitrate ? "CBR" : "VBR");
    }
    if (device.options.audio) fields.emplace_back("AudioInputEnable", Truth(profile.audio));
    return FormatLines(fields, '=', ChannelKey(channel, fmt::format("Profile.{}.", number))) + "\r\n";
}

int ProfileOf(const Device& device, const HttpRequest& request) {
    return ReadNumber(request.Parameter("Profile"), device.encoder.Numbers());
}

std::string ViewProfiles(const Device& device, const HttpRequest& request) {
    Range numbers = device.encoder.Numbers();
    // One requested profile narrows the range to itself: Profile=2 makes both ends 2, and the loop
    // below, which includes both ends, runs once per channel.
    if (request.Has("Profile")) numbers.min = numbers.max = ProfileOf(device, request);
    std::string blocks;
    for (const int channel : ChannelsOf(device, request)) {
        for (int number = numbers.min; number <= numbers.max; ++number) {
            blocks += DescribeProfile(device, channel, number);
        }
    }
    return blocks;
}

// Finds the codec by comparing the text with NameOf of each offered one. A fixed profile accepts
// its present codec, so a client may send the value it has read, but refuses another.
void ChangeCodec(Profile& profile, const std::string& name) {
    const auto* codec = std::ranges::find(kOfferedCodecs, name, NameOf);
    if (codec == std::end(kOfferedCodecs)) throw Refusal("unknown codec " + name);
    if (profile.fixed && *codec != profile.video.codec) throw Refusal("the profile is fixed");
    profile.video.codec = *codec;
    // A profile that turns to JPEG loses its constant bitrate, so a later change back to H264
    // starts from a variable one unless the request says otherwise.
    if (*codec == VideoCodec::Jpeg) profile.constantBitrate = false;
}

// The text must match FormatSize of an offered size exactly, as in "640x480"; other sizes are
// refused, even if they are smaller.
void ChangeResolution(Profile& profile, const std::vector<PictureSize>& offered, const std::string& text) {
    const auto size = std::ranges::find(offered, text, FormatSize);
    if (size == offered.end()) throw Refusal("unknown resolution " + text);
    profile.video.width = size->width;
    profile.video.height = size->height;
}

void UpdateProfile(Device& device, const HttpRequest& request) {
    const int channel = ChannelOf(device, request);
    const int number = ProfileOf(device, request);
    // This is a copy. A refusal at any later step leaves the stored profile and its stream as they
    // were.
    Profile profile = device.encoder.Get(channel, number);
    // The codec has to change first, because the name of the bitrate control parameter follows the
    // new codec. With EncodingType=H265 the request must say "H265.BitrateControlType"; the H264
    // name is then unknown and refused.
    if (request.Has("EncodingType")) ChangeCodec(profile, request.Parameter("EncodingType"));

    const std::string control = NameOf(profile.video.codec) + ".BitrateControlType";
    // The control type is read before the loop, because it decides the range for Bitrate wherever
    // that stands in the request. With CBR 8192 is accepted, with VBR the limit is 5120. A value
    // other than the two choices counts as variable for now, and ReadParameters refuses it below.
    if (request.Has(control)) profile.constantBitrate = request.Parameter(control) == "CBR";
    const Range bitrates = profile.constantBitrate ? Encoder::kConstantBitrates : Encoder::kVariableBitrates;
    // Profile and EncodingType have been used already but must be listed, since unlisted names are
    // refused. Bitrate, FrameRate and Resolution are only checked for being present here; the loop
    // does their real checks.
    const Parameters known = {{"Profile", AnyText()},
                              {"EncodingType", AnyText()},
                              {"Resolution", AnyText()},
                              {control, OneOf({"CBR", "VBR"})},
                              {"Bitrate", AnyText()},
                              {"FrameRate", AnyText()},
                              {"AudioInputEnable", TrueOrFalse()}};
    for (const auto& [name, value] : ReadParameters(request, known)) {
        if (name == "Resolution") ChangeResolution(profile, device.options.resolutions, value);
        if (name == "Bitrate") profile.kilobitsPerSecond = ReadNumber(value, bitrates);
        if (name == "FrameRate") profile.video.frameRate = ReadNumber(value, Encoder::kFrameRates);
        if (name == "AudioInputEnable") profile.audio = value == "True";
    }
    device.encoder.Set(channel, number, profile);
}

std::string ViewStreamAddress(const Device& device, const HttpRequest& request) {
    const std::string path = device.encoder.Path(ChannelOf(device, request), ProfileOf(device, request));
    return FormatLines({{"URI", device.media.Url(path)}}, '=');
}

}  // namespace

void AddMedia(Device& device) {
    Router& router = device.router;
    // The handlers hold a reference to the device. Without std::ref, bind_front would try to copy
    // it, which its mutex does not allow.
    router.OnView(Cgi("media", "videocodecinfo", "view"), std::bind_front(ViewCodecs, std::ref(device)));
    router.OnView(Cgi("media", "videoprofile", "view"), std::bind_front(ViewProfiles, std::ref(device)));
    router.OnCommand(Cgi("media", "videoprofile", "update"), std::bind_front(UpdateProfile, std::ref(device)));
    router.OnView(Cgi("media", "streamuri", "view"), std::bind_front(ViewStreamAddress, std::ref(device)));

    const Check profile = Within(device.encoder.Numbers());
    AddChannelMenu(device, "media", "videooutput", {{"Enable", TrueOrFalse(), "False"}});
    // RecordProfile has no initial value, unlike EventProfile, which starts at profile 1.
    AddChannelMenu(device, "media", "videoprofilepolicy", {{"EventProfile", profile, "1"}, {"RecordProfile", profile}});
    if (!device.options.audioOut) return;
    AddChannelMenu(device, "media", "audiooutput",
                   {{"Enable", TrueOrFalse(), "True"}, {"DecodingType", OneOf({"G711", "G726"}), "G711"}});
}

}  // namespace sim::api2
