#include "context/profiles/ProfileParsers.h"

#include <fmt/format.h>

#include <stdexcept>
#include <tuple>

#include "common/Text.h"

namespace KORVELPI {
namespace {

using SS::ERateControl;

constexpr std::string_view kBlockEnd = "\r\n\r\n";

/// First-generation numbers never fail: what is no number counts as 0.
int LenientNumber(std::string_view text) {
    return ParseLeadingInt(text).value_or(0);
}

/// The keys of one profile, all of which begin alike.
struct ProfileKeys {
    const ReplyMap& reply;
    std::string prefix;

    std::optional<std::string_view> Find(std::string_view name) const {
        return FindValue(reply, prefix + std::string(name));
    }
    /// A number that is no whole number, such as "29.97", counts as absent: one odd value must not cost the whole
    /// profile.
    std::optional<int> FindInt(std::string_view name) const {
        return KORVELPI::FindInt(reply, prefix + std::string(name));
    }
};

void ReadOrdex2Picture(VideoProfile& profile, const ProfileKeys& keys) {
    if (const auto rate = keys.FindInt("FrameRate")) profile.frameRate = *rate;
    if (const auto text = keys.Find("Resolution")) {
        if (const auto size = ParseResolutionText(*text)) std::tie(profile.width, profile.height) = *size;
    }
    if (const auto index = keys.Find("ViewModeIndex"); index && *index != "0") {
        profile.viewMode = fmt::format("Index{}", *index);
    }
    if (const auto type = keys.Find("ViewModeType")) profile.viewMode = *type;
}

void ReadOrdex2Encoding(VideoProfile& profile, const ProfileKeys& keys, const Ordex2ProfileCallback& callback) {
    const auto encoding = keys.Find("EncodingType");
    if (encoding) profile.codec = CodecFromOrdex2Name(*encoding);
    if (encoding && !encoding->empty()) {
        const auto control = keys.Find(fmt::format("{}.BitrateControlType", *encoding));
        if (control == "CBR") profile.settings.SetSelected(ERateControl::CBR);
        if (control == "VBR") profile.settings.SetSelected(ERateControl::CQ);
    }
    if (const auto bitRate = keys.FindInt("Bitrate")) {
        callback(profile, *bitRate);
        if (encoding == "MJPEG") profile.settings.SetSelected(ERateControl::CQ);
    }
}

}  // namespace

std::vector<VideoProfile> ParseVideoProfileList(bool usableOnly, std::string_view text, char separator,
                                                const ProfileParser& parser) {
    std::vector<VideoProfile> profiles;
    while (!text.empty()) {
        const std::size_t end = text.find(kBlockEnd);
        const std::string_view block = end == std::string_view::npos ? text : text.substr(0, end + kBlockEnd.size());
        text.remove_prefix(block.size());
        try {
            VideoProfile profile = parser(ParseKeyValueLines(block, separator));
            if (profile.usable || !usableOnly) profiles.push_back(std::move(profile));
        } catch (const std::invalid_argument&) {
            // A malformed block costs only its own profile.
        } catch (const boost::bad_lexical_cast&) {
            // So does a bad number.
        }
    }
    return profiles;
}

VideoProfile ParseOrdex1Profile(const ReplyMap& reply, int limit, const Ordex1ProfileCallback& callback) {
    const auto number = FindValue(reply, "profile_no");
    if (!number) throw std::invalid_argument("Name/Value list doesn't contain profile_no parameters");

    VideoProfile profile;
    profile.settings.Option(ERateControl::CBR).enabled = false;
    profile.profileNumber = LenientNumber(*number);
    profile.usable = profile.profileNumber <= limit;
    const auto name = FindValue(reply, "profile_name");
    profile.name = name ? std::string(*name) : fmt::format("Context {}", *number);
    if (const auto type = FindValue(reply, "encoding_type")) profile.codec = CodecFromOrdex1Index(LenientNumber(*type));
    ParseOrdex1ProfileGeometry(profile, reply);
    profile.roleFlags = ParseOrdex1ProfileRoles(reply);
    callback(profile, reply);
    return profile;
}

VideoProfile ParseOrdex2Profile(const ReplyMap& reply, int limit, const Ordex2ProfileCallback& callback) {
    if (reply.empty()) throw std::invalid_argument("Name/Value list doesn't contain channel.profile parameters");
    const auto pieces = SplitRuns(reply.begin()->first, ".");
    if (pieces.size() < 4) throw std::invalid_argument("Invalid channel/profile format");

    VideoProfile profile;
    profile.channel = ToInt(pieces[1]);
    profile.profileNumber = ToInt(pieces[3]);

    const ProfileKeys keys{reply, fmt::format("{}.{}.{}.{}.", pieces[0], pieces[1], pieces[2], pieces[3])};
    const auto fixed = keys.Find("IsFixedProfile");
    profile.usable = fixed ? *fixed == "True" : profile.profileNumber <= limit;
    profile.name = keys.Find("Name").value_or("");
    ReadOrdex2Picture(profile, keys);
    ReadOrdex2Encoding(profile, keys, callback);
    if (const auto audio = keys.Find("AudioInputEnable")) {
        profile.audioInput = *audio == "True" ? EProfileAudio::Enabled : EProfileAudio::Disabled;
    }
    return profile;
}

int CodecFromOrdex1Index(int index) {
    if (index == 0) return ipcam::kCodecMjpeg;
    return index == 2 ? ipcam::kCodecH264 : ipcam::kCodecMpeg4;
}

std::string_view Ordex1CodecKeyPrefix(int codec) {
    if (codec == ipcam::kCodecMjpeg) return "mp_";
    if (codec == ipcam::kCodecMpeg4) return "m4_";
    return codec == ipcam::kCodecH264 ? "h4_" : "h4";
}

int CodecFromOrdex2Name(std::string_view name) {
    if (name == "H264") return ipcam::kCodecH264;
    if (name == "H265") return ipcam::kCodecH265;
    return name == "MPEG4" ? ipcam::kCodecMpeg4 : ipcam::kCodecMjpeg;
}

std::uint32_t ParseOrdex1ProfileRoles(const ReplyMap& reply) {
    const auto role = [&](std::string_view key, std::uint32_t flag) {
        return Contains(FindValue(reply, key).value_or(""), "1") ? flag : 0;
    };
    return role("email_ftp_profile", VideoProfile::kEmailFtpRole) | role("record_profile", VideoProfile::kRecordRole);
}

void ParseOrdex1ProfileGeometry(VideoProfile& profile, const ReplyMap& reply) {
    const ProfileKeys keys{reply, std::string(Ordex1CodecKeyPrefix(profile.codec))};
    const auto read = [&](std::string_view name, int& field) {
        if (const auto value = keys.Find(name)) field = LenientNumber(*value);
    };
    read("resolution", profile.resolutionIndex);
    read("width", profile.width);
    read("height", profile.height);
    read("frate", profile.frameRate);
}

std::optional<IntPair> ParseResolutionText(std::string_view text) {
    const auto tokens = Tokenize(text, "x");
    if (tokens.size() < 2) return std::nullopt;
    const auto width = ParseInt(tokens[0]);
    const auto height = ParseInt(tokens[1]);
    if (!width || !height) return std::nullopt;
    return IntPair{*width, *height};
}

}  // namespace KORVELPI
