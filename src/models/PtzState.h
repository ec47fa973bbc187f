#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "models/PtzCapabilities.h"

class TiXmlElement;

namespace KORVELPI {

/// The movement, preset names and tour of one input. A stream context owns it; the host's commands set the
/// requested speeds and the model brings the current ones in line.
class CPtzState {
public:
    static constexpr int kTourLength = 64;
    static constexpr std::chrono::seconds kDefaultTourWait{10};

    explicit CPtzState(std::uint32_t input = 0) : inputNumber(input) {}

    bool PanTiltPending() const { return currentPan != requestedPan || currentTilt != requestedTilt; }
    bool ZoomPending() const { return currentZoom != requestedZoom; }
    /// The camera has yet to be told of a requested speed.
    bool MovePending() const { return PanTiltPending() || ZoomPending(); }

    /// A view into the state.
    std::optional<std::string_view> GetPresetName(int preset) const;
    void SetPresetName(int preset, std::string name);

    /// Replaces the names and the tour by those of the host's `Presets` element, and notes its `MaxPresets`.
    /// False, with nothing changed, for a null element.
    bool Load(const TiXmlElement* presets, std::set<int>& maxPresetsSeen);
    void WriteXml(TiXmlElement& presets) const;

    // In the host's steps: 0 is at rest and the sign gives the direction.
    int currentPan = 0;
    int currentTilt = 0;
    int currentZoom = 0;
    int requestedPan = 0;
    int requestedTilt = 0;
    int requestedZoom = 0;

    std::uint32_t inputNumber;
    std::map<int, std::string> presetNames;

    bool tourEnabled = false;
    std::chrono::seconds tourDwell = kDefaultTourWait;  ///< At each position.
    std::chrono::seconds tourIdle = kDefaultTourWait;   ///< After the host's last command.
    std::array<int, kTourLength> tourPositions{};       ///< Preset numbers; 0 is an empty position.
    int tourIndex = 0;                                  ///< The position last visited.
    std::optional<SteadyTime> tourLastMove;

    std::shared_ptr<CPtzCapabilities> capabilities;  ///< May be null.

private:
    void ReadXml(const TiXmlElement& presets, std::set<int>& maxPresetsSeen);
    void ReadPresets(const TiXmlElement& presets);
    void ReadTourSettings(const TiXmlElement& presets);
};

}  // namespace KORVELPI
