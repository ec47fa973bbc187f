#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/profiles/VideoProfile.h"
#include "device/records/Encoding.h"

namespace KORVELPI {

/// The camera's video profiles of one input, in the order of its reply. A look-up that finds nothing gives the
/// empty profile.
class ProfileTable {
public:
    /// By profile number: true while no stream has taken the profile.
    using Availability = std::map<int, bool>;

    /// Takes the profiles of that channel. False, with nothing changed, when the list has none.
    bool Replace(std::span<const VideoProfile> list, int channel, const ipcam::EncodingTable& codecs);
    const std::vector<VideoProfile>& Profiles() const { return profiles_; }

    VideoProfile FindProfileByNumber(int number) const;
    VideoProfile FindProfileByName(std::string_view name) const;
    /// Only a usable one.
    VideoProfile FindGeneralProfileByCodec(int codec) const;
    /// What the primary stream falls back to.
    VideoProfile DefaultProfile() const { return FindProfileByNumber(defaultNumber_); }

    /// The profile with the wanted number when there is a number. Otherwise the free profile of the wanted codec
    /// that comes closest, by size and then by frame rate; what it lacks is logged under `address`.
    VideoProfile MatchProfile(const Availability& availability, const VideoProfile& wanted,
                              const std::string& address) const;

private:
    static constexpr int kUnset = -1;

    void UpdateDefaultProfile(const VideoProfile& profile, const ipcam::EncodingTable& codecs);
    template <typename Predicate>
    VideoProfile Find(Predicate matches) const;

    std::vector<VideoProfile> profiles_;
    int defaultNumber_ = kUnset;
};

}  // namespace KORVELPI
