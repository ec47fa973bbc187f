#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/records/DeviceCapabilities.h"

class TiXmlElement;

namespace KORVELPI {

struct SAlarmInput {
    std::uint32_t number = 0;
    std::string name;
    bool normallyClosed = false;
    bool state = false;
    std::uint32_t triggerType = 0;  ///< 0 for a plain input, else the number plus one.
};

struct SAlarmOutput {
    std::uint32_t number = 0;
    std::string name;
    bool normallyLow = true;
    bool active = false;
    /// By the host's action: the Unix second at which it lets go; nothing while its alarm lasts.
    std::map<int, std::optional<std::int64_t>> holds;
};

void WriteAlarmInputXml(const SAlarmInput& input, TiXmlElement& parent);
void WriteAlarmOutputXml(const SAlarmOutput& output, TiXmlElement& parent);

/// A device's alarm inputs and outputs: the host's `Trigger` element, and the holds that keep an output active.
/// They belong to the whole unit, so only the device of its first bank has any.
class AlarmIo {
public:
    /// Asks the camera to drive an output.
    using SetOutput = std::function<void(std::uint32_t number, bool level)>;

    /// Keeps the two alarm counts of `capabilities`, which must outlive it.
    AlarmIo(std::uint32_t device, SDeviceCapabilities& capabilities, SetOutput setOutput);

    void SetInputCount(int count, std::uint32_t bank);
    void SetOutputCount(int count, std::uint32_t bank);
    void SetInputState(std::uint32_t number, bool state);
    /// The call button or another special input; nothing on a camera without such features.
    std::optional<SAlarmInput> FindInput(std::uint32_t triggerType) const;

    /// True when a record changed.
    bool Configure(const TiXmlElement& trigger, std::uint32_t bank);
    void Command(const TiXmlElement& trigger, std::string_view deviceName);
    /// Appends `Trigger`.
    void WriteXml(TiXmlElement& device) const;

    /// Releases the outputs that nothing holds any more. Cheap while none is active.
    void ExpireHolds();

private:
    bool ConfigureInput(const TiXmlElement& element, bool mayAdd);
    bool ConfigureOutput(const TiXmlElement& element, bool mayAdd);
    void AddSpecialInput(const char* name, std::uint32_t triggerType);
    void Switch(SAlarmOutput& output, bool active);

    std::uint32_t device_;
    SDeviceCapabilities& capabilities_;
    SetOutput setOutput_;
    std::vector<SAlarmInput> inputs_;
    std::vector<SAlarmOutput> outputs_;
};

}  // namespace KORVELPI
