// Video profiles and their stream paths.
#include <fmt/core.h>

#include "context/profiles/ProfileParsers.h"
#include "models/api1/BaseModel.h"
#include "models/api1/Ordex1Cgi.h"
#include "models/api1/RateControl.h"

using namespace KORVELPI;
using namespace KORVELPI::ordex1;

namespace {

std::string GetEncodingTypeParam(const ipcam::EncodingTable& encoding, int codec) {
    return CgiParameter("encoding_type", encoding.GetValue(codec));
}

std::string GetFrameRateParam(const VideoProfile& profile) {
    if (!HasProfileKeys(profile.codec)) return {};
    return CgiParameter(ProfileKey(profile.codec, "frate"), profile.frameRate);
}

bool HasAdjustableQuality(const SStreamCapabilities& streams) {
    const SStreamCapabilities::CompressionRange unreported;
    return streams.compressionRange.minimum != unreported.minimum && streams.compressionRange.maximum != 1;
}

}  // namespace

IKorvelDevice::ProfileParser CBaseModel::MakeProfileParser() const {
    // The camera keeps one fixed profile for each of its codecs.
    const int limit = static_cast<int>(capabilities_.encoding.Entries().size());
    return [this, limit](const ReplyMap& block) {
        return ParseOrdex1Profile(block, limit, [this](VideoProfile& profile, const ReplyMap& values) {
            ParseProfileRateControl(profile, values, capabilities_.rateControlKind, owner_.GetStreamCapabilities());
        });
    };
}

void CBaseModel::RequestProfiles() {
    owner_.MakeProfileRequest(CgiQuery(kBasicCgi, "video", "view_all").Text(), GetReplySeparator(), true,
                              MakeProfileParser());
}

void CBaseModel::RefreshProfiles(std::uint32_t /*input*/) {
    RequestProfiles();
}

void CBaseModel::RequestProfile(std::uint32_t /*input*/, int profileNumber, ProfileHandler done) {
    owner_.MakeRequest(
        CgiQuery(kBasicCgi, "video", "view2").Add("profile_no", profileNumber).Text(),
        [this, done = std::move(done)](std::string_view text) { return OnProfilesResponse(text, done); });
}

bool CBaseModel::OnProfilesResponse(std::string_view text, const ProfileHandler& done) const {
    const auto profiles = ParseVideoProfileList(false, text, GetReplySeparator(), MakeProfileParser());
    return !profiles.empty() && done(profiles.front());
}

void CBaseModel::RequestStreamUri(std::uint32_t /*input*/, int profileNumber, PathHandler done) {
    done(fmt::format("profile{}/media.smp", profileNumber));
}

std::string CBaseModel::GetProfileSetRequest(const VideoProfile& current, const VideoProfile& wanted) const {
    // The request gives a codec by its value, and one that the camera lacks has none: it would be taken for MJPEG.
    if (current.codec != wanted.codec && !capabilities_.encoding.Contains(wanted.codec)) {
        ipPlugin::Log(LogLevel::Warning,
                      "%s - Profile %d cannot take codec %d, which the camera does not offer; it keeps codec %d.",
                      deviceName_.c_str(), wanted.profileNumber, wanted.codec, current.codec);
        return {};
    }
    std::string parameters = CgiParameter("profile_no", wanted.profileNumber);
    if (current.codec != wanted.codec) parameters += GetEncodingTypeParam(capabilities_.encoding, wanted.codec);
    if (HasAdjustableQuality(owner_.GetStreamCapabilities())) parameters += GetBitrateParam(wanted);
    parameters += GetResolutionParam(wanted);
    parameters += GetFrameRateParam(wanted);
    return ApplyRequest(kBasicCgi, "video", parameters);
}

std::string CBaseModel::GetBitrateParam(const VideoProfile& profile) const {
    const std::string controlKey = ProfileKey(profile.codec, "bit_control");
    if (capabilities_.rateControlKind == ERateControlKind::Bitrate) return GetTargetBitrateParam(profile, controlKey);
    if (!HasProfileKeys(profile.codec)) return {};

    const std::string control = profile.codec == ipcam::kCodecMjpeg ? "" : CgiParameter(controlKey, kVariableBitrate);
    return control + CgiParameter(ProfileKey(profile.codec, "compression"), QualityToCompression(profile));
}

std::string CBaseModel::GetTargetBitrateParam(const VideoProfile& profile, std::string_view controlKey) const {
    if (!HasProfileKeys(profile.codec)) return {};

    const int rate = profile.settings.GetSelected() == SS::ERateControl::CBR ? kConstantBitrate : kVariableBitrate;
    const std::string control = profile.codec == ipcam::kCodecMjpeg ? "" : CgiParameter(controlKey, rate);
    return control + CgiParameter(ProfileKey(profile.codec, "bitrate"),
                                  QualityToBitrate(profile, owner_.GetStreamCapabilities()));
}

std::string CBaseModel::GetResolutionParam(const VideoProfile& profile) const {
    const auto entry = FindProfileResolution(owner_.GetStreamCapabilities(), profile);
    if (!entry) {
        ipPlugin::Log(LogLevel::Notice, "%s - Requested resolution %d x %d not available for this device",
                      deviceName_.c_str(), profile.width, profile.height);
        return {};
    }
    if (!HasProfileKeys(profile.codec)) return {};
    return CgiParameter(ProfileKey(profile.codec, "resolution"), entry->index);
}
