/*
 * Builds the camera's pan, tilt, zoom and preset requests as text, and reads its list of preset
 * names. The builders keep no state and send nothing; the caller passes their text on. Movement
 * and preset recall use the control CGI, while saving, deleting and listing presets use the
 * configuration CGI. Only RequestPresetNames talks to the device: its reply is parsed, mapped from
 * channels to inputs and imported.
 */
#include "models/api2/Ptz.h"

#include <fmt/core.h>

#include "common/Text.h"
#include "models/api2/Ordex2Cgi.h"

namespace KORVELPI::ordex2 {
namespace {

constexpr int kNoNumber = -1;

CgiQuery Control(std::string_view submenu) {
    return {kPtzControlCgi, submenu, "control"};
}

// Presets of channels outside the bank are dropped. The first field holds a camera channel in the
// parsed list and an input number in `own`. An empty list is still imported.
bool OnPresetsResponse(IKorvelDevice& device, std::string_view body) {
    std::vector<SPresetName> own;
    for (SPresetName& preset : ParsePresetList(body)) {
        const auto input = InputNumberOf(device, preset.channel);
        if (input) own.push_back({static_cast<int>(*input), preset.preset, std::move(preset.name)});
    }
    return device.ImportPreset(own);
}

}  // namespace

std::string GetContinuousZoomRequest(std::string_view selection, int zoom) {
    return Control("continuous").Append(selection).Add("Zoom", zoom).Text();
}

std::string GetContinuousPanTiltRequest(std::string_view selection, int pan, int tilt) {
    return Control("continuous").Append(selection).Add("Pan", pan).Add("Tilt", tilt).Text();
}

// Extends the finished pan and tilt request, so that all three axes travel in one command.
std::string GetContinuousMoveRequest(std::string_view selection, int pan, int tilt, int zoom) {
    return GetContinuousPanTiltRequest(selection, pan, tilt) + CgiParameter("Zoom", zoom);
}

std::string GetPtzStopRequestFor(std::string_view selection) {
    return Control("stop").Add("OperationType", "All").Append(selection).Text();
}

// Stops by setting the zoom speed to 0 and names neither pan nor tilt, unlike the stop command
// above, which covers all operations.
std::string BuildZoomStopRequest(std::string_view selection) {
    return Control("continuous").Add("Zoom", 0).Append(selection).Text();
}

std::string BuildAreaZoomRequest(std::string_view selection, const SRect& area) {
    CgiQuery query = Control("areazoom").Append(selection);
    return query.Add("X1", area.x1).Add("X2", area.x2).Add("Y1", area.y1).Add("Y2", area.y2).Text();
}

// The name is derived from the number, so preset 5 is saved as "Ostra5".
std::string BuildSavePresetRequest(std::string_view selection, int preset) {
    CgiQuery query(kPtzConfigCgi, "preset", "add");
    return query.Append(selection).Add("Preset", preset).Add("Name", fmt::format("Ostra{}", preset)).Text();
}

std::string BuildMovePresetRequest(std::string_view selection, int preset) {
    return Control("preset").Append(selection).Add("Preset", preset).Text();
}

std::string BuildDeletePresetRequest(std::string_view selection, int preset) {
    return CgiQuery(kPtzConfigCgi, "preset", "remove").Append(selection).Add("Preset", preset).Text();
}

std::vector<SPresetName> ParsePresetList(std::string_view text) {
    std::vector<SPresetName> presets;
    for (const std::string_view line : WholeLines(text)) {
        // Splits at both "." and "=": "Channel.0.Preset.3.Name=Gate" gives six pieces, with the
        // numbers at 1 and 3 and the name at 5.
        const auto pieces = Split(line, ".=");
        if (pieces.size() != 6 || pieces[0] != "Channel" || pieces[2] != "Preset" || pieces[4] != "Name") continue;
        const int channel = ParseLeadingInt(pieces[1]).value_or(kNoNumber);
        const int preset = ParseLeadingInt(pieces[3]).value_or(kNoNumber);
        // 0 is a valid number, so -1 marks a missing one. A line that lacks either number is
        // skipped without losing the rest.
        if (channel != kNoNumber && preset != kNoNumber) presets.push_back({channel, preset, std::string(pieces[5])});
    }
    return presets;
}

void RequestPresetNames(IKorvelDevice& device) {
    device.MakeRequest(ViewRequest(kPtzConfigCgi, "preset"),
                       [&device](std::string_view body) { return OnPresetsResponse(device, body); });
}

}  // namespace KORVELPI::ordex2
