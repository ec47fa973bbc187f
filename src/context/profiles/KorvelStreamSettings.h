#pragma once

#include "context/profiles/StreamSettings.h"

namespace KORVELPI {

struct VideoProfile;

/// The settings that every camera stream and profile carries: constant quality and constant bit rate. Both options
/// and their variables always exist.
class CKorvelStreamSettings : public SS::StreamSettings {
public:
    /// Starts with constant quality selected unless told otherwise.
    explicit CKorvelStreamSettings(SS::ERateControl selected = SS::ERateControl::CQ);

    /// `slot` is CQ or CBR.
    SS::BitrateXmlClass& Option(SS::ERateControl slot) { return rateControl.value().Option(slot).value(); }
    const SS::BitrateXmlClass& Option(SS::ERateControl slot) const { return rateControl.value().Option(slot).value(); }
    SS::RangeVariable& Quality() { return Option(SS::ERateControl::CQ).quality.value(); }
    const SS::RangeVariable& Quality() const { return Option(SS::ERateControl::CQ).quality.value(); }
    SS::RangeVariable& TargetBitrate() { return Option(SS::ERateControl::CBR).targetBitrate.value(); }
    const SS::RangeVariable& TargetBitrate() const { return Option(SS::ERateControl::CBR).targetBitrate.value(); }

    /// Takes over the profile's selection and expresses the camera's bit rate in it; `low` to `high` is the camera's
    /// range for that option. True when a value changed.
    bool SetBitrateFromProfile(const VideoProfile& profile, int low, int high, int bitRate);
    /// Takes the selection, the quality and the target bit rate from the host's "StreamSettings" element. True when
    /// one of them changed.
    bool ApplyXml(const TiXmlElement& element);
};

}  // namespace KORVELPI
