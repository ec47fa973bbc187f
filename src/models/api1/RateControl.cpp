#include "models/api1/RateControl.h"

#include <algorithm>

#include "context/profiles/ProfileParsers.h"
#include "models/api1/Ordex1Cgi.h"

namespace KORVELPI::ordex1 {

namespace {

constexpr int kBestQuality = 10;
constexpr int kMiddleQuality = 6;
constexpr int kLevelsPerQuality = 2;

/// Quality q stands for lowest + (q - 1) * step.
struct BitrateScale {
    std::int64_t lowest;
    std::int64_t step;
};

BitrateScale MakeBitrateScale(const VideoProfile& profile, const SResolutionParameters& entry) {
    const bool constant = profile.settings.GetSelected() == SS::ERateControl::CBR;
    const std::int64_t lowest = constant ? entry.minCBRTargetBitrate : entry.minVBRTargetBitrate;
    const std::int64_t highest = constant ? entry.maxCBRTargetBitrate : entry.maxVBRTargetBitrate;
    return {lowest, std::max<std::int64_t>(highest - lowest, 0) / (kBestQuality - 1)};
}

int ClampQuality(std::int64_t quality) {
    return static_cast<int>(std::clamp<std::int64_t>(quality, 1, kBestQuality));
}

int QualityOf(const VideoProfile& profile) {
    return ClampQuality(profile.settings.Quality().value);
}

std::optional<int> ReadBitrateQuality(VideoProfile& profile, const ReplyMap& block,
                                      const SStreamCapabilities& streams) {
    if (profile.codec != ipcam::kCodecMjpeg) {
        const auto control = FindNumber(block, ProfileKey(profile.codec, "bit_control"));
        if (control == kConstantBitrate) profile.settings.SetSelected(SS::ERateControl::CBR);
        if (control == kVariableBitrate) profile.settings.SetSelected(SS::ERateControl::CQ);
    }
    const auto bitrate = FindNumber(block, ProfileKey(profile.codec, "bitrate"));
    return bitrate ? BitrateToQuality(*bitrate, profile, streams) : std::nullopt;
}

}  // namespace

bool HasProfileKeys(int codec) {
    return codec == ipcam::kCodecMjpeg || codec == ipcam::kCodecMpeg4 || codec == ipcam::kCodecH264;
}

std::string ProfileKey(int codec, std::string_view name) {
    return std::string(Ordex1CodecKeyPrefix(codec)).append(name);
}

std::optional<SResolutionParameters> FindProfileResolution(const SStreamCapabilities& streams,
                                                           const VideoProfile& profile) {
    if (!streams.FindResolutionList(0, {}, profile.codec)) return std::nullopt;
    return streams.FindResolution(profile.width, profile.height, 0, {}, profile.codec);
}

int CompressionToQuality(int compression) {
    if (compression < 1 || compression > kBestQuality * kLevelsPerQuality) return kMiddleQuality;
    return kBestQuality - (compression - 1) / kLevelsPerQuality;
}

int QualityToCompression(const VideoProfile& profile) {
    return (kBestQuality - QualityOf(profile)) * kLevelsPerQuality + 1;
}

std::optional<int> BitrateToQuality(int bitrate, const VideoProfile& profile, const SStreamCapabilities& streams) {
    const auto entry = streams.FindResolution(profile.width, profile.height, 0, profile.viewMode, profile.codec);
    if (!entry) return std::nullopt;
    const auto [lowest, step] = MakeBitrateScale(profile, *entry);
    return step == 0 ? 1 : ClampQuality((bitrate - lowest) / step + 1);
}

std::int64_t QualityToBitrate(const VideoProfile& profile, const SStreamCapabilities& streams) {
    const auto entry = FindProfileResolution(streams, profile);
    if (!entry) return 0;
    const auto [lowest, step] = MakeBitrateScale(profile, *entry);
    return lowest + (QualityOf(profile) - 1) * step;
}

void ParseProfileRateControl(VideoProfile& profile, const ReplyMap& block, ERateControlKind kind,
                             const SStreamCapabilities& streams) {
    if (!HasProfileKeys(profile.codec)) return;

    std::optional<int> quality;
    if (kind == ERateControlKind::Bitrate) {
        quality = ReadBitrateQuality(profile, block, streams);
    } else if (const auto compression = FindNumber(block, ProfileKey(profile.codec, "compression"))) {
        quality = CompressionToQuality(*compression);
    }
    if (!quality) return;
    profile.settings.SetQuality(static_cast<std::uint32_t>(*quality));
    profile.settings.SetSelected(SS::ERateControl::CQ);
}

}  // namespace KORVELPI::ordex1
