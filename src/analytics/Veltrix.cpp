#include "analytics/Veltrix.h"

#include <fmt/format.h>

#include <algorithm>

#include "common/Text.h"

namespace KORVELPI::ordex2 {
namespace {

constexpr std::string_view kAreaEventPrefix = "Veltrix.IVA.";
constexpr std::string_view kLineEventPrefix = "Veltrix.LineCrossing.";
constexpr std::string_view kTrue = "True";
constexpr std::string_view kFalse = "False";
constexpr int kRulesOfEachKind = 8;

/// The lines "<prefix>OpenSDK.Veltrix.<kind>.<number>.<field>=" of one rule.
struct RuleLines {
    std::string_view Field(std::string_view field) const {
        return GetValueAfter(text, fmt::format("{}OpenSDK.Veltrix.{}.{}.{}=", prefix, kind, number, field));
    }

    std::string_view text;
    std::string_view prefix;
    std::string_view kind;
    int number = 1;
};

/// The event stream spells some actions differently from the configuration, which the event names come from.
std::string AreaEventOf(const RuleLines& rule) {
    std::string mode(rule.Field("Action"));
    if (mode == "Enter" || mode == "Exit") mode += "ing";
    if (mode == "Appear/Disappear") mode = "AppearDisappear";
    return VeltrixAreaEvent(rule.Field("RuleName"), mode);
}

std::string LineEventOf(const RuleLines& rule) {
    return VeltrixLineEvent(rule.Field("RuleName"));
}

/// The entry takes the state of the rule that raises it; it is false when only other rules report.
void ReadRules(RuleLines rule, std::string (*eventOf)(const RuleLines&), SNamedValue& entry) {
    for (; rule.number <= kRulesOfEachKind; ++rule.number) {
        const std::string_view state = rule.Field("State");
        if (state.empty()) continue;
        if (Contains(entry.Name, eventOf(rule))) {
            entry.Value = state;
            return;
        }
        entry.Value = kFalse;
    }
}

void ParseVeltrixIvaRules(std::string_view text, std::string_view prefix, SNamedValue& entry) {
    ReadRules({text, prefix, "IvaArea"}, AreaEventOf, entry);
}

void ParseVeltrixLineCrossingRules(std::string_view text, std::string_view prefix, SNamedValue& entry) {
    ReadRules({text, prefix, "LineCrossing"}, LineEventOf, entry);
}

/// From the channel's own line, else from one that names no channel.
std::string_view OverallObjectState(std::string_view text, std::string_view prefix) {
    const std::string key = fmt::format("OpenSDK.{}=", kVeltrixObjectDetection);
    const std::string ownKey = fmt::format("{}{}", prefix, key);
    if (Contains(text, ownKey)) return GetValueAfter(text, ownKey);
    for (const std::string_view line : Tokenize(text, "\r\n")) {
        if (Contains(line, key) && !Contains(line, "Channel.")) return GetValueAfter(line, key);
    }
    return {};
}

void ParseVeltrixObjectDetection(std::string_view text, std::string_view prefix, SNamedValue& entry) {
    if (entry.Name == kVeltrixObjectDetection) {
        entry.Value = OverallObjectState(text, prefix) == kTrue ? kTrue : kFalse;
        return;
    }
    const RuleLines detection{text, prefix, "ObjectDetection"};
    // A stray space, or a group without its class ("Vehicle."), leaves an empty item, which is in every name.
    const std::vector<std::string_view> classes = Tokenize(detection.Field("ClassTypes"), " ");
    if (classes.empty()) {
        entry.Value = kFalse;
        return;
    }
    for (std::string_view name : classes) {
        // A class may carry its group: "Vehicle.Car".
        if (const std::size_t point = name.find('.'); point != std::string_view::npos) name.remove_prefix(point + 1);
        // "Vehicle" would match every kind of vehicle; the general event follows from the particular ones.
        if (name.empty() || name == "Vehicle") continue;
        if (Contains(entry.Name, name)) {
            entry.Value = detection.Field("State");
            return;
        }
        entry.Value = kFalse;
    }
}

}  // namespace

std::string VeltrixAreaEvent(std::string_view rule, std::string_view mode) {
    return fmt::format("{}{}.{}", kAreaEventPrefix, rule, mode);
}

std::string VeltrixLineEvent(std::string_view rule) {
    return fmt::format("{}{}.Passing", kLineEventPrefix, rule);
}

bool ParseOpenSdkAppStatus(std::string_view body) {
    return GetValueAfter(body, "InstalledApps=") != "0" && GetValueAfter(body, "Veltrix.Status=") == "Running";
}

void DispatchOpenSdkKey(std::string_view text, std::string_view prefix, SNamedValue& entry,
                        std::span<SNamedValue> entries) {
    // Only the start of a name tells its kind: the rest is what a user called the rule.
    if (entry.Name.starts_with(kAreaEventPrefix)) {
        ParseVeltrixIvaRules(text, prefix, entry);
    } else if (entry.Name.starts_with(kLineEventPrefix)) {
        ParseVeltrixLineCrossingRules(text, prefix, entry);
    } else if (entry.Name.starts_with(kVeltrixObjectDetection)) {
        ParseVeltrixObjectDetection(text, prefix, entry);
        if (entry.Value != kTrue || !Contains(entry.Name, "Vehicle")) return;
        const auto anyVehicle = std::ranges::find(entries, kVeltrixObjectDetectionVehicle, &SNamedValue::Name);
        if (anyVehicle != entries.end()) anyVehicle->Value = kTrue;
    }
}

}  // namespace KORVELPI::ordex2
