/*
 * Shows the encoder's profiles as text and changes them on command, always on channel 0. The
 * profiles live in the encoder and not in the settings, so each view reads them afresh. One table
 * links a codec, the prefix of its keys and its "encoding_type", which is the entry's index;
 * viewing and applying both go through it.
 */
#include <algorithm>

#include "camera/api1/Api1.h"

namespace sim::api1 {
namespace {

using std::to_string;

struct Encoding {
    VideoCodec codec;
    const char* keyPrefix;
};

/// By "encoding_type".
constexpr Encoding kEncodings[] = {{VideoCodec::Jpeg, "mp_"}, {VideoCodec::Mpeg4, "m4_"}, {VideoCodec::H264, "h4_"}};
// Follows the table's length: three entries allow 0 to 2, which makes the number usable as an
// index.
constexpr Range kEncodingTypes{0, std::size(kEncodings) - 1};

// Returns a pointer into the table, from which a caller can work out the index. A codec outside
// the table is refused, so callers need no null check.
const Encoding* EncodingOf(const Profile& profile) {
    const Encoding* encoding = std::ranges::find(kEncodings, profile.video.codec, &Encoding::codec);
    if (encoding == std::end(kEncodings)) throw Refusal("this generation lacks the profile's codec");
    return encoding;
}

std::string DescribeProfile(const Device& device, int number) {
    const Profile& profile = device.encoder.Get(0, number);
    const Encoding* encoding = EncodingOf(profile);
    const auto& sizes = device.options.resolutions;
    const auto size = std::ranges::find(sizes, PictureSize{profile.video.width, profile.video.height});
    Fields fields = {
        {"resolution", to_string(size - sizes.begin() + 1)}, {"width", to_string(profile.video.width)},
        {"height", to_string(profile.video.height)},         {"frate", to_string(profile.video.frameRate)},
        {"compression", to_string(profile.compression)},     {"bitrate", to_string(profile.kilobitsPerSecond)}};
    // JPEG profiles have no such key. "0" stands for a constant bitrate and "1" for a variable
    // one, as ApplyProfile reads it.
    if (encoding->codec != VideoCodec::Jpeg) fields.emplace_back("bit_control", profile.constantBitrate ? "0" : "1");
    const Fields head = {{"profile_no", to_string(number)},
                         {"profile_name", profile.name},
                         {"encoding_type", to_string(encoding - kEncodings)},
                         {"email_ftp_profile", number == 1 ? "1" : "0"},
                         {"record_profile", "0"}};
    // Only the second group carries the codec's prefix, as in "h4_frate". The added line break
    // sets the blocks apart when "view_all" joins them.
    return FormatLines(head, ':') + FormatLines(fields, ':', encoding->keyPrefix) + "\r\n";
}

int ProfileOf(const Device& device, const HttpRequest& request) {
    return ReadNumber(request.Parameter("profile_no"), device.encoder.Numbers());
}

/// The keys of every codec are taken, but only those of the profile's own have an effect.
Parameters KnownParameters() {
    // Numbers pass as any text because ApplyProfile checks them, and only under the prefix that
    // applies.
    Parameters known = {{"profile_no", AnyText()}, {"encoding_type", AnyText()}};
    for (const Encoding& encoding : kEncodings) {
        for (const char* name : {"resolution", "frate", "compression", "bitrate"}) {
            known.push_back({std::string(encoding.keyPrefix) + name, AnyText()});
        }
    }
    // Checked here for both codecs, since ApplyProfile merely compares the value with "0".
    known.insert(known.end(), {{"m4_bit_control", Within({0, 1})}, {"h4_bit_control", Within({0, 1})}});
    return known;
}

void ApplyProfile(Device& device, const HttpRequest& request) {
    const int number = ProfileOf(device, request);
    // Works on a copy that is handed back at the end, so a value refused halfway leaves the
    // encoder's profile unchanged.
    Profile profile = device.encoder.Get(0, number);
    // The codec must change before the prefix is chosen: a request with "encoding_type=2" and
    // "h4_frate=10" then sets the rate even if the profile was JPEG before.
    if (request.Has("encoding_type")) {
        profile.video.codec = kEncodings[ReadNumber(request.Parameter("encoding_type"), kEncodingTypes)].codec;
    }
    const std::string prefix = EncodingOf(profile)->keyPrefix;
    const auto& sizes = device.options.resolutions;
    for (const auto& [name, value] : ReadParameters(request, KnownParameters())) {
        if (name == prefix + "frate") profile.video.frameRate = ReadNumber(value, Encoder::kFrameRates);
        if (name == prefix + "compression") profile.compression = ReadNumber(value, kCompressions);
        if (name == prefix + "bitrate") profile.kilobitsPerSecond = ReadNumber(value, Encoder::kConstantBitrates);
        if (name == prefix + "bit_control") profile.constantBitrate = value == "0";
        if (name == prefix + "resolution") {
            // Clients count from 1, so "1" picks the element at index 0.
            const PictureSize size = sizes[ReadNumber(value, {1, static_cast<int>(sizes.size())}) - 1];
            profile.video.width = size.width;
            profile.video.height = size.height;
        }
    }
    device.encoder.Set(0, number, profile);
}

}  // namespace

void AddVideo(Device& device) {
    device.router.OnView(Cgi("basic", "video", "view_all"), [&device](const HttpRequest&) {
        std::string blocks;
        for (int number = 1; number <= device.encoder.Numbers().max; ++number)
            blocks += DescribeProfile(device, number);
        return blocks;
    });
    device.router.OnView(Cgi("basic", "video", "view2"), [&device](const HttpRequest& request) {
        return DescribeProfile(device, ProfileOf(device, request));
    });
    device.router.OnCommand(Cgi("basic", "video", "apply"), std::bind_front(ApplyProfile, std::ref(device)));
}

}  // namespace sim::api1
