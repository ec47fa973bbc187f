/*
 * Carries video profiles between the camera's text and the host's settings. On reading, the policy
 * reply stores the event and record profile numbers on the inputs, and each profile block is then
 * parsed and has its bit rate fitted to the limits of its resolution. On writing, the current and
 * the wanted profile are compared and the differences become one update request. Both ways look up
 * bit rate limits in the device's resolution table, and they cope differently with a picture it
 * does not list. The stream address has its own request and parser.
 */
#include "models/api2/Profiles.h"

#include <fmt/core.h>

#include "common/Scaling.h"
#include "common/Text.h"
#include "context/profiles/ProfileParsers.h"
#include "models/api2/Ordex2Cgi.h"
#include "platform/rtsp/StreamUri.h"
#include "plugin/host/Log.h"

namespace KORVELPI::ordex2 {
namespace {

using SS::ERateControl;

constexpr std::string_view kSubmenu = "videoprofile";
constexpr std::uint32_t kLowestQuality = 1;
constexpr std::uint32_t kHighestQuality = 10;

// An unknown codec gives an empty text, not an error.
std::string_view CodecText(int codec) {
    switch (codec) {
    case ipcam::kCodecMjpeg:
        return "MJPEG";
    case ipcam::kCodecMpeg4:
        return "MPEG4";
    case ipcam::kCodecH264:
        return "H264";
    case ipcam::kCodecH265:
        return "H265";
    default:
        return {};
    }
}

/// Throws std::invalid_argument when the table lacks the profile's channel or codec.
std::optional<SResolutionParameters> FindLimits(const SStreamCapabilities& streams, const VideoProfile& profile) {
    return streams.FindResolution(profile.width, profile.height, profile.channel, profile.viewMode, profile.codec);
}

// Compares just the value that the wanted mode uses: quality for CQ, target bit rate for CBR. A
// changed quality therefore does not count while CBR stays selected, and for other modes the
// answer is false even after a switch.
bool RateControlDiffers(const CKorvelStreamSettings& current, const CKorvelStreamSettings& wanted) {
    const ERateControl selected = wanted.GetSelected();
    const bool switched = selected != current.GetSelected();
    if (selected == ERateControl::CQ) return switched || wanted.Quality().value != current.Quality().value;
    return selected == ERateControl::CBR && (switched || wanted.TargetBitrate().value != current.TargetBitrate().value);
}

void AddRateControl(CgiQuery& query, const VideoProfile& profile, const SStreamCapabilities& streams) {
    const bool constant = profile.settings.GetSelected() == ERateControl::CBR;
    // MJPEG gets no control type. For other codecs, whatever is not CBR is sent as VBR.
    if (profile.codec != ipcam::kCodecMjpeg) {
        query.Add(fmt::format("{}.BitrateControlType", CodecText(profile.codec)), constant ? "CBR" : "VBR");
    }

    // This check has to come before FindLimits, which throws for a channel or codec that the table
    // lacks. On either early return the query keeps the control type added above and goes without
    // a bit rate.
    if (!streams.FindResolutionList(profile.channel, profile.viewMode, profile.codec)) return;
    const auto limits = FindLimits(streams, profile);
    if (!limits) return;

    // Quality is clamped to the ten steps before it is scaled: 0 counts as 1, and 14 as 10.
    const int quality = static_cast<int>(std::clamp(profile.settings.Quality().value, kLowestQuality, kHighestQuality));
    // A constant bit rate is sent as the host gave it. Otherwise the quality step picks a rate
    // between the VBR limits of this resolution.
    const std::int64_t bitRate =
        constant ? std::int64_t{profile.settings.TargetBitrate().value}
                 : ScaleFromTenSteps(quality, limits->minVBRTargetBitrate, limits->maxVBRTargetBitrate);
    if (bitRate != kOutOfRange) query.Add("Bitrate", bitRate);
}

// Completes a parsed profile in place. When the resolution has no limits, or the channel belongs
// to no input of the bank, the profile is left as it was parsed.
void FitProfileToCapabilities(IKorvelDevice& device, const std::string& deviceName, VideoProfile& profile,
                              int bitRate) {
    const auto limits = FindLimits(device.GetStreamCapabilities(), profile);
    if (!limits) {
        ipPlugin::Log(LogLevel::Notice, "%s - resolution %d x %d not available for this profile (%s)",
                      deviceName.c_str(), profile.width, profile.height, profile.name.c_str());
        return;
    }
    if (!InputNumberOf(device, profile.channel)) return;

    CKorvelStreamSettings& settings = profile.settings;
    // A profile without a rate control is treated as CQ, so the next test sends it to the VBR
    // limits.
    if (settings.GetSelected() == ERateControl::None) settings.SetSelected(ERateControl::CQ);
    if (settings.GetSelected() == ERateControl::CQ) {
        settings.SetBitrateFromProfile(profile, limits->minVBRTargetBitrate, limits->maxVBRTargetBitrate, bitRate);
    } else {
        settings.SetBitrateFromProfile(profile, limits->minCBRTargetBitrate, limits->maxCBRTargetBitrate, bitRate);
    }

    const IKorvelInput* input = FindChannelInput(device, profile.channel);
    // The mark is only ever set here. It needs the record profile number that the policy reply
    // stored on the input, and BuildProfileUpdate later leaves the rate control of a marked
    // profile alone.
    if (input && input->GetRecordProfile() == profile.profileNumber) profile.inputRecordProfile = true;
}

// Returns false whatever it has stored.
bool OnProfilePolicyResponse(IKorvelDevice& device, const ReplyMap& reply) {
    for (std::uint32_t number = 0; number < kChannelsPerBank; ++number) {
        IKorvelInput* input = device.GetOrCreateInput(number, false);
        if (!input) continue;
        // The reply counts by camera channel, not by input number, so the key is made from the
        // mapped channel, as in "Channel.3.RecordProfile".
        const std::string prefix = fmt::format("Channel.{}.", ChannelOf(device, number));
        // A number that is no whole number counts as absent, and costs no other channel its profiles.
        if (const auto event = FindInt(reply, prefix + "EventProfile")) input->SetEventProfile(*event);
        if (const auto record = FindInt(reply, prefix + "RecordProfile")) input->SetRecordProfile(*record);
    }
    return false;
}

}  // namespace

std::string BuildProfileView(int channel, int profileNumber) {
    return CgiQuery(kMediaCgi, kSubmenu, "view").Add("Channel", channel).Add("Profile", profileNumber).Text();
}

// Append takes ready-made text, so the fixed parameters bring their own "&".
std::string BuildStreamUriView(std::string_view selection, int profileNumber) {
    return CgiQuery(kMediaCgi, "streamuri", "view")
        .Append(selection)
        .Add("Profile", profileNumber)
        .Append("&MediaType=Live&Mode=Full&StreamType=RTPUnicast&TransportProtocol=TCP&RTSPOverHTTP=False")
        .Text();
}

std::optional<std::string> ParseStreamPath(std::string_view body) {
    // The address may hold further "=".
    const std::string_view value = SplitAt(body, kReplySeparator).second;
    transport::KmContentStreamUri address;
    // Only the first line of the value is parsed. Without a line break, find_first_of gives npos
    // and substr takes all the rest.
    if (!address.ParseStreamAddress(Trim(value.substr(0, value.find_first_of("\r\n"))))) return std::nullopt;
    return address.path;
}

std::string BuildProfileUpdate(const VideoProfile& current, const VideoProfile& wanted,
                               const SStreamCapabilities& streams) {
    CgiQuery query(kMediaCgi, kSubmenu, "update");
    // Channel and profile are named even when nothing differs, as they say what the update is for.
    query.Add("Channel", wanted.channel).Add("Profile", wanted.profileNumber);
    // A fixed profile keeps its codec.
    if (!wanted.usable && wanted.codec != current.codec) query.Add("EncodingType", CodecText(wanted.codec));
    // The size is one parameter, so a change of either side sends both.
    if (wanted.width != current.width || wanted.height != current.height) {
        query.Add("Resolution", FormatIntPair({wanted.width, wanted.height}, "x"));
    }
    // A profile marked as the input's record profile keeps its rate control, whatever the host
    // wants.
    if (!wanted.inputRecordProfile && RateControlDiffers(current.settings, wanted.settings)) {
        AddRateControl(query, wanted, streams);
    }
    if (wanted.frameRate != current.frameRate) query.Add("FrameRate", wanted.frameRate);
    // When the wanted profile does not report audio, there is no setting to send.
    if (wanted.audioInput != EProfileAudio::NotReported && wanted.audioInput != current.audioInput) {
        query.Add("AudioInputEnable", BoolText(wanted.audioInput == EProfileAudio::Enabled));
    }
    return query.Text();
}

IKorvelDevice::ProfileParser MakeProfileParser(IKorvelDevice& device, std::string deviceName) {
    // A camera that does not mark its fixed profiles keeps one for each of its codecs.
    const int limit = static_cast<int>(device.GetCapabilities().encoding.Entries().size());
    // The parser holds a reference to the device, which must outlive it, but its own copy of the
    // name. `limit` is fixed when the parser is made.
    return [&device, name = std::move(deviceName), limit](const ReplyMap& block) {
        return ParseOrdex2Profile(block, limit, [&](VideoProfile& profile, int bitRate) {
            FitProfileToCapabilities(device, name, profile, bitRate);
        });
    };
}

void RequestProfileList(IKorvelDevice& device, std::string deviceName, std::string_view selection) {
    // The policy is requested first because fitting a profile compares its number with the record
    // profile that this reply supplies.
    device.MakeRequest(
        ViewRequest(kMediaCgi, "videoprofilepolicy"),
        [&device](const ReplyMap& reply) { return OnProfilePolicyResponse(device, reply); }, kReplySeparator);
    device.MakeProfileRequest(ViewRequest(kMediaCgi, kSubmenu, selection), kReplySeparator, true,
                              MakeProfileParser(device, std::move(deviceName)));
}

}  // namespace KORVELPI::ordex2
