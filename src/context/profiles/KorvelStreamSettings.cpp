#include "context/profiles/KorvelStreamSettings.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "context/profiles/VideoProfile.h"

namespace KORVELPI {
namespace {

using SS::ERateControl;

template <typename T>
bool Assign(T& target, const T& value) {
    return std::exchange(target, value) != value;
}

std::uint32_t NonNegative(int value) {
    return static_cast<std::uint32_t>(std::max(value, 0));
}

std::uint32_t QualityOfBitrate(const SS::RangeVariable& quality, int low, int high, int bitRate) {
    const std::uint32_t worst = quality.min.value_or(0);
    if (high <= low) return worst;
    const double share = (static_cast<double>(bitRate) - low) / (static_cast<double>(high) - low);
    const double span = static_cast<double>(quality.max.value_or(worst)) - worst;
    return quality.Clamp(worst + std::llround(std::clamp(share, 0.0, 1.0) * span));
}

}  // namespace

CKorvelStreamSettings::CKorvelStreamSettings(ERateControl selected) {
    rateControl = SS::RateControlXMLClass{};
    rateControl->Option(ERateControl::CQ) = SS::BitrateXmlClass{
        .name = "CQ", .quality = SS::RangeVariable{.name = "Quality", .min = 1, .max = 10, .value = 5}};
    rateControl->Option(ERateControl::CBR) = SS::BitrateXmlClass{
        .name = "CBR",
        .targetBitrate = SS::RangeVariable{.name = "TargetBitrate", .min = 2049, .max = 8191, .value = 3071}};
    SetSelected(selected);
}

bool CKorvelStreamSettings::SetBitrateFromProfile(const VideoProfile& profile, int low, int high, int bitRate) {
    const ERateControl selected = profile.settings.GetSelected();
    if (selected != ERateControl::CQ && selected != ERateControl::CBR) return false;

    SetSelected(selected);
    if (selected == ERateControl::CQ) return Assign(Quality().value, QualityOfBitrate(Quality(), low, high, bitRate));
    return Assign(TargetBitrate(), {TargetBitrate().name, NonNegative(low), NonNegative(high), NonNegative(bitRate)});
}

bool CKorvelStreamSettings::ApplyXml(const TiXmlElement& element) {
    // Read over a copy, so that a value which the element leaves out stays as it is.
    CKorvelStreamSettings wanted = *this;
    wanted.SetSelected(ERateControl::None);
    if (!wanted.FromXml(element)) return false;

    bool changed = wanted.GetSelected() != GetSelected();
    SetSelected(wanted.GetSelected());
    changed |= Assign(Quality().value, Quality().Clamp(wanted.Quality().value));
    changed |= Assign(TargetBitrate().value, wanted.TargetBitrate().value);
    return changed;
}

}  // namespace KORVELPI
