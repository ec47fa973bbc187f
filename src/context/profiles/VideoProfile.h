#pragma once

#include <cstdint>
#include <string>

#include "context/profiles/KorvelStreamSettings.h"
#include "context/profiles/StreamCapabilities.h"

namespace KORVELPI {

/// Whether a profile carries audio. Only the second generation says.
enum class EProfileAudio { NotReported, Enabled, Disabled };

/// One video profile of a camera. The defaults are the empty profile, which stands for "none".
struct VideoProfile {
    static constexpr std::uint32_t kEmailFtpRole = 2;
    static constexpr std::uint32_t kRecordRole = 4;

    bool usable = false;  ///< A fixed profile, or one within the limit given to the parser.
    int profileNumber = -1;
    std::uint32_t roleFlags = 0;  ///< First generation only.
    int codec = ipcam::kCodecUnknown;
    int width = -1;
    int height = -1;
    int resolutionIndex = -1;  ///< First generation only: the camera's code for the size.
    int frameRate = 1;
    std::string name{};
    std::string viewMode{};
    int channel = 0;
    bool inputRecordProfile = false;  ///< The camera records to its own storage with this profile.
    CKorvelStreamSettings settings{SS::ERateControl::None};
    EProfileAudio audioInput = EProfileAudio::NotReported;

    bool IsChosen() const { return profileNumber >= 1; }
    bool IsGeneral() const { return IsGeneralViewMode(viewMode); }
    bool operator==(const VideoProfile&) const = default;
};

}  // namespace KORVELPI
