/*
 * Manages the streams of one input: creates and removes their contexts, passes logins, image
 * levels and host commands on to them, and sums up their connection state. Contexts live in a map
 * keyed by stream number, and what concerns the input as a whole, such as PTZ, presets, names and
 * masks, goes to the primary one. In a network pass FillFdSets gathers descriptors and notices
 * connection changes, and ProcessFdSets lets the contexts act on the result. The map owns the
 * contexts, so a pointer or reference to one lasts until RemoveContext erases it.
 */
#include "device/Input.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/Text.h"
#include "context/PrimaryContext.h"
#include "device/Device.h"
#include "plugin/host/Xml.h"

using namespace KORVELPI;

namespace {

constexpr int kFullPercent = 100;
/// Far beyond any speed or preset number, and well within an int.
constexpr double kMaxPtzParameter = 1e9;
/// Imported names are saved and add up from one connection to the next.
constexpr std::size_t kMaxPresetNames = 4096;

// The presence of both attributes decides, not their values, so Action="0" still makes a record
// action.
bool IsRecordAction(const TiXmlElement& element) {
    return xml::IntAttribute(element, "Action") && xml::IntAttribute(element, "Record");
}

// Turns a corner and a size into two corners: Left 100 and Width 50 give a right edge of 150. All
// four attributes are needed; if one is missing there is no zoom at all.
std::optional<SRect> ReadAreaZoom(const TiXmlElement& command) {
    const TiXmlElement* area = command.FirstChildElement("AreaZoom");
    if (!area) return std::nullopt;
    const auto left = xml::IntAttribute(*area, "Left");
    const auto top = xml::IntAttribute(*area, "Top");
    const auto width = xml::IntAttribute(*area, "Width");
    const auto height = xml::IntAttribute(*area, "Height");
    if (!left || !top || !width || !height) return std::nullopt;

    // Added in 64 bits because an int sum could overflow, which is undefined. A far edge that does
    // not fit an int rejects the whole area instead of being cut down.
    const std::int64_t right = std::int64_t{*left} + *width;
    const std::int64_t bottom = std::int64_t{*top} + *height;
    if (!std::in_range<int>(right) || !std::in_range<int>(bottom)) return std::nullopt;
    return SRect{*left, *top, static_cast<int>(right), static_cast<int>(bottom)};
}

/// The host means a single-precision number, of which the whole part counts.
std::optional<int> ReadPtzParameter(const TiXmlElement& command) {
    const auto value = ParseLeadingDouble(xml::Attribute(command, "Parm").value_or(""));
    // The bound must be tested before the cast, since converting a double outside the range of int
    // is undefined.
    if (!value || std::abs(*value) > kMaxPtzParameter) return std::nullopt;
    // Goes through float on purpose, then drops the fraction: 2.9 becomes 2, but 0.99999999 rounds
    // to 1.0 as a float and so becomes 1, not 0.
    return static_cast<int>(static_cast<float>(*value));
}

void GiveLogin(CContext& context, const ipcam::SDeviceCredentials& credentials) {
    context.ResetStreamAddress();
    context.SetUserName(credentials.username);
    context.SetPassword(credentials.password);
}

// False as long as no capabilities are held, so PTZ commands are refused until then.
bool AcceptsPtz(const CPrimaryContext& context) {
    const auto& ptz = context.PtzState().capabilities;
    return ptz && ptz->AcceptsCommands();
}

}  // namespace

int ImageLevelToPercent(int level, int maximum) {
    if (maximum < 1) return kFullPercent;
    // Multiplied in 64 bits before dividing, so that nothing overflows or is lost early: level 128
    // of 255 gives 12800 / 255 = 50. Level 0 is raised to 1, and 300 of 255 gives 117, which is
    // cut to 100.
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{level} * kFullPercent / maximum, 1, kFullPercent));
}

CInput::CInput(CDevice& device, std::uint32_t number) : device_(device), number_(number) {
    CreateContext(kPrimaryStream);
}

CInput::~CInput() = default;

const std::string& CInput::Address() const {
    return device_.GetEndpoint().host;
}

std::uint32_t CInput::Channel() const {
    return device_.GetBank() * kChannelsPerBank + number_;
}

CContext* CInput::GetContext(std::uint32_t stream) {
    const auto found = contexts_.find(stream);
    return found == contexts_.end() ? nullptr : found->second.get();
}

// The cast holds because CreateContext makes a CPrimaryContext for this stream number and for no
// other, and RemoveContext refuses to erase it. Both rules must stay, or at() throws or the cast
// is wrong.
CPrimaryContext& CInput::GetPrimaryContext() const {
    return static_cast<CPrimaryContext&>(*contexts_.at(kPrimaryStream));
}

// Asking again for an existing stream returns it untouched; address and login are given only to a
// new context, before it enters the map.
CContext& CInput::CreateContext(std::uint32_t stream) {
    if (CContext* existing = GetContext(stream)) return *existing;

    std::unique_ptr<CContext> context = stream == kPrimaryStream ? std::make_unique<CPrimaryContext>(device_, *this)
                                                                 : std::make_unique<CContext>(device_, *this, stream);
    context->SetAddress(Address());
    GiveLogin(*context, device_.GetCredentials());
    return *contexts_.emplace(stream, std::move(context)).first->second;
}

bool CInput::RemoveContext(std::uint32_t stream) {
    return stream != kPrimaryStream && contexts_.erase(stream) != 0;
}

void CInput::ForEachSecondaryContext(const std::function<void(CContext&)>& visit) {
    for (const auto& [stream, context] : contexts_) {
        if (stream != kPrimaryStream) visit(*context);
    }
}

bool CInput::IsContextInUse(std::uint32_t stream) {
    const CContext* context = GetContext(stream);
    return context && context->IsInUse();
}

bool CInput::IsContextConnecting(std::uint32_t stream) {
    const CContext* context = GetContext(stream);
    return context && context->IsStarted();
}

void CInput::CloseContext(std::uint32_t stream, bool reset) {
    if (CContext* context = GetContext(stream)) context->Close(reset);
}

void CInput::SetCredentials(const ipcam::SDeviceCredentials& credentials) {
    for (const auto& [stream, context] : contexts_) GiveLogin(*context, credentials);
}

// Sets the connected flag itself without telling the device. The next FillFdSets therefore sees no
// change if the streams are still down, and does not call UpdateConnectedState.
void CInput::StopContexts() {
    for (const auto& [stream, context] : contexts_) {
        context->SetAddress(Address());
        context->Close(true);
        context->Reset();
        context->EndAudioOut();
    }
    SetConnected(false);
}

void CInput::RequestStreamUris() {
    for (const auto& [stream, context] : contexts_) context->RequestStreamUri();
}

void CInput::SetConnected(bool connected) {
    connected_ = connected;
    GetPrimaryContext().SetInputConnected(connected);
}

void CInput::FillFdSets(DescriptorSet& descriptors, SteadyTime now) {
    bool connected = false;
    for (const auto& [stream, context] : contexts_) {
        context->FillFdSets(descriptors, now);
        connected |= context->IsConnected();
    }
    // Only a change goes further. The flag is stored before the device is told, so that
    // IsConnected() already gives the new answer if the device asks during the update.
    if (connected == connected_) return;
    SetConnected(connected);
    device_.UpdateConnectedState();
}

bool CInput::ProcessFdSets(const DescriptorSet& descriptors) {
    bool changed = false;
    // The |= runs Perform on each context even after one has reported a change; a short-circuiting
    // || would leave the later streams unserved in this pass.
    for (const auto& [stream, context] : contexts_) changed |= context->Perform(descriptors);
    return changed;
}

// Secondary streams take record actions only. For the primary stream the first match wins, in the
// order area zoom, record action, focus, numbered PTZ command. An area that arrives while PTZ is
// not accepted falls through to the later tests.
void CInput::Command(const TiXmlElement& element, std::uint32_t stream) {
    if (stream != kPrimaryStream) {
        CContext* context = GetContext(stream);
        if (context && IsRecordAction(element)) context->ApplyRecordAction(element);
        return;
    }

    CPrimaryContext& primary = GetPrimaryContext();
    const auto opcode = xml::IntAttribute(element, "Opcode");
    if (const auto area = ReadAreaZoom(element); area && AcceptsPtz(primary)) {
        primary.AreaZoom(*area);
    } else if (IsRecordAction(element)) {
        primary.ApplyRecordAction(element);
    } else if (element.FirstChildElement("Focus")) {
        primary.AutoFocus();
    } else if (const auto parameter = ReadPtzParameter(element); parameter && opcode) {
        CommandPtz(element, *opcode, *parameter);
    }
}

// Either stores a preset for an alarm or passes the command on at once. A GotoPreset that lacks
// Time, Action or Alarm counts as an ordinary command.
void CInput::CommandPtz(const TiXmlElement& element, int opcode, int parameter) {
    CPrimaryContext& primary = GetPrimaryContext();
    if (!AcceptsPtz(primary)) {
        ipPlugin::Log(LogLevel::Warning, "%s - ptz not supported and/or enabled", Address().c_str());
        return;
    }

    const auto code = static_cast<EPtzOpcode>(opcode);
    const auto time = xml::Int64Attribute(element, "Time");
    const auto action = xml::Int64Attribute(element, "Action");
    const auto alarm = xml::IntAttribute(element, "Alarm");
    if (code == EPtzOpcode::GotoPreset && time && action && alarm) {
        // A time is kept only when the alarm is over. Action 7, Time 500, Alarm 0 and parameter 3
        // store {500, 3} under key 7; with Alarm 1, or with Time 0, the entry has no time.
        const bool ends = *alarm == 0 && *time != 0;
        primary.SetAlarmPreset(static_cast<std::uint32_t>(*action), {ends ? time : std::nullopt, parameter});
        return;
    }
    primary.OnPtzCommand(code, parameter);
    primary.NotePtzCommand(code, parameter);
}

void CInput::SendAudioOut(ByteSpan audio) {
    GetPrimaryContext().SendAudioOut(audio);
}

void CInput::ClearAlarmPresets() {
    GetPrimaryContext().ClearAlarmPresets();
}

void CInput::SetInputNames(const std::string& base, bool numbered, std::uint32_t audioCount) {
    CContext& primary = GetPrimaryContext();
    // A name that differs from the base is left alone, and with it the audio name and the in-use
    // mark. This covers numbered names too: once "Cam" has become "Cam V3" on channel 2, a second
    // call with "Cam" stops here.
    if (!primary.GetVideoInputName().empty() && primary.GetVideoInputName() != base) return;

    primary.SetVideoInputName(numbered ? fmt::format("{} V{}", base, Channel() + 1) : base);
    primary.SetInUse(true);
    primary.SetAudioInputName(audioCount > 1 ? fmt::format("{} A{}", base, Channel() + 1) : base);
}

FlipMode CInput::GetMirrorMode() const {
    return GetPrimaryContext().GetMirrorMode();
}

bool CInput::SetMirrorMode(FlipMode mode) {
    return GetPrimaryContext().SetMirrorMode(mode);
}

bool CInput::SetBacklightMode(const SBacklightState& state) {
    return GetPrimaryContext().SetBacklight(state);
}

bool CInput::SetMaskRect(const SMaskRect& rectangle) {
    return GetPrimaryContext().SetMaskRect(rectangle);
}

bool CInput::SetMaskRectFromList(std::span<const std::string_view> numbers) {
    return GetPrimaryContext().SetMaskRectFromList(numbers);
}

void CInput::SetMotionWindows(const MotionWindows& windows) {
    GetPrimaryContext().SetMotionWindows(windows);
}

void CInput::SetAudioOutAvailable(bool available) {
    GetPrimaryContext().SetAudioOutEnabled(available);
}

bool CInput::SetBrightness(int percent) {
    return SetImageLevel(&SImageLevels::brightness, percent);
}

bool CInput::SetSaturation(int percent) {
    return SetImageLevel(&SImageLevels::saturation, percent);
}

bool CInput::SetContrast(int percent) {
    return SetImageLevel(&SImageLevels::contrast, percent);
}

// The member pointer picks which level to write, so the three setters share one loop. The result
// is true if at least one stream held another value: with 40 and 50 stored, setting 50 returns
// true, and repeating it returns false.
bool CInput::SetImageLevel(int SImageLevels::*level, int percent) {
    bool changed = false;
    for (const auto& [stream, context] : contexts_) {
        changed |= std::exchange(context->ImageLevels().*level, percent) != percent;
    }
    return changed;
}

bool CInput::UpdateImageLevels(const ordex2::SImageEnhancement& values, const ordex2::SImageEnhancement& maxima) {
    bool changed = SetBrightness(ImageLevelToPercent(values.brightness, maxima.brightness));
    // Joined with |= so that saturation and contrast are set even when brightness has already
    // changed.
    changed |= SetSaturation(ImageLevelToPercent(values.saturation, maxima.saturation));
    changed |= SetContrast(ImageLevelToPercent(values.contrast, maxima.contrast));
    return changed;
}

void CInput::ImportPreset(std::span<const ordex2::SPresetName> presets) {
    CPtzState& state = GetPrimaryContext().PtzState();
    for (const ordex2::SPresetName& entry : presets) {
        // The limit counts names already held, not just those of this call, and ends the import
        // altogether.
        if (state.presetNames.size() >= kMaxPresetNames) break;
        // The comparison handles mixed signs, so a negative channel cannot turn into a large
        // unsigned number and match. A preset that already has a name keeps it.
        if (std::cmp_not_equal(entry.channel, number_) || state.GetPresetName(entry.preset)) continue;
        state.SetPresetName(entry.preset, entry.name);
        ipPlugin::Log(LogLevel::Notice, "Preset %d [%s] imported from camera", entry.preset, entry.name.c_str());
    }
}

void CInput::ForEachContextSetFlag(bool motion) {
    for (const auto& [stream, context] : contexts_) context->SetMotionState(motion);
}

void CInput::UpdateAnalyticMetadata(const std::vector<std::string>& eventNames, ERuleUpdate update) {
    device_.Analytics().Update(number_, eventNames, update);
}

// A rule whose HostObjectId is 0 gives no key, just like an unknown rule, and the event sink then
// posts no alarm for it.
std::optional<std::uint32_t> CInput::GetAnalyticRuleValue(std::string_view name) const {
    const SAnalyticRule* rule = device_.FindAnalyticRule(number_, name);
    return rule && rule->HostObjectId != 0 ? std::optional(rule->HostObjectId) : std::nullopt;
}
