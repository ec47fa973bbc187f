#include "device/ProfileTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "plugin/host/Log.h"

namespace KORVELPI {
namespace {

/// The roles of an ordinary live profile, which wins a tie.
constexpr std::uint32_t kPreferredRoles = 1;

/// A score holds, from the top: the difference in area, the difference in frame rate, and the roles' penalty.
constexpr int kAreaShift = 24;
constexpr int kFrameRateShift = 8;
constexpr std::uint64_t kLowestFrameRateScore = 129;
constexpr std::uint64_t kLowestSizeScore = 65536;

std::uint64_t Distance(std::int64_t a, std::int64_t b) {
    return static_cast<std::uint64_t>(std::abs(a - b));
}

std::int64_t Area(const VideoProfile& profile) {
    return std::int64_t{profile.width} * profile.height;
}

/// Lower is closer.
std::uint64_t Score(const VideoProfile& profile, const VideoProfile& wanted) {
    return (Distance(Area(profile), Area(wanted)) << kAreaShift) +
           (Distance(profile.frameRate, wanted.frameRate) << kFrameRateShift) +
           (profile.roleFlags == kPreferredRoles ? 0 : 1);
}

void LogMismatch(std::uint64_t score, const VideoProfile& found, const VideoProfile& wanted,
                 const std::string& address) {
    if (score >= kLowestSizeScore) {
        ipPlugin::Log(LogLevel::Warning,
                      "%s - Closest profile %d has Width = %d and Height = %d instead of Width = %d and Height = %d",
                      address.c_str(), found.profileNumber, found.width, found.height, wanted.width, wanted.height);
    } else if (score >= kLowestFrameRateScore) {
        ipPlugin::Log(LogLevel::Notice, "Closest profile %d has Framerate = %d instead of Framerate = %d",
                      found.profileNumber, found.frameRate, wanted.frameRate);
    }
}

}  // namespace

bool ProfileTable::Replace(std::span<const VideoProfile> list, int channel, const ipcam::EncodingTable& codecs) {
    std::vector<VideoProfile> own;
    std::ranges::copy_if(list, std::back_inserter(own),
                         [channel](const VideoProfile& profile) { return profile.channel == channel; });
    if (own.empty()) return false;

    profiles_ = std::move(own);
    for (const VideoProfile& profile : profiles_) UpdateDefaultProfile(profile, codecs);
    if (defaultNumber_ == kUnset) defaultNumber_ = 1;
    return true;
}

void ProfileTable::UpdateDefaultProfile(const VideoProfile& profile, const ipcam::EncodingTable& codecs) {
    if (!profile.usable || !profile.IsChosen()) return;
    if (!codecs.Contains(ipcam::kCodecH264) || !codecs.Contains(ipcam::kCodecH265)) {
        if (profile.codec == codecs.GetPreferredCodec()) defaultNumber_ = profile.profileNumber;
    } else if (profile.codec == ipcam::kCodecH264 || profile.codec == ipcam::kCodecH265) {
        if (defaultNumber_ == kUnset || profile.profileNumber < defaultNumber_) defaultNumber_ = profile.profileNumber;
    }
}

template <typename Predicate>
VideoProfile ProfileTable::Find(Predicate matches) const {
    const auto found = std::ranges::find_if(profiles_, matches);
    return found == profiles_.end() ? VideoProfile{} : *found;
}

VideoProfile ProfileTable::FindProfileByNumber(int number) const {
    return Find([number](const VideoProfile& profile) { return profile.profileNumber == number; });
}

VideoProfile ProfileTable::FindProfileByName(std::string_view name) const {
    return Find([name](const VideoProfile& profile) { return profile.name == name; });
}

VideoProfile ProfileTable::FindGeneralProfileByCodec(int codec) const {
    return Find([codec](const VideoProfile& profile) {
        return profile.usable && profile.IsGeneral() && profile.codec == codec;
    });
}

VideoProfile ProfileTable::MatchProfile(const Availability& availability, const VideoProfile& wanted,
                                        const std::string& address) const {
    if (wanted.IsChosen()) return FindProfileByNumber(wanted.profileNumber);

    // Of two profiles with one score only the later is a candidate.
    std::map<std::uint64_t, const VideoProfile*> candidates;
    for (const VideoProfile& profile : profiles_) {
        if (profile.codec == wanted.codec) candidates[Score(profile, wanted)] = &profile;
    }
    if (candidates.empty()) {
        ipPlugin::Log(LogLevel::Warning, "%s - No reasonable Profile Matches Found.", address.c_str());
        return {};
    }

    for (const auto& [score, profile] : candidates) {
        const auto entry = availability.find(profile->profileNumber);
        if (entry == availability.end() || !entry->second) continue;
        LogMismatch(score, *profile, wanted, address);
        return *profile;
    }
    ipPlugin::Log(LogLevel::Warning, "%s - No reasonable Profile Match fount that is also available.", address.c_str());
    return {};
}

}  // namespace KORVELPI
