#include "analytics/rules/MetadataDefinition.h"

#include <algorithm>
#include <array>
#include <utility>

#include "analytics/ChannelRecords.h"
#include "analytics/metadata/ObjectAttributes.h"
#include "common/Text.h"
#include "plugin/host/HostAddress.h"

namespace KORVELPI {
namespace {

using Descriptors = std::vector<SEventMetadataDescriptor>;
using Names = std::span<const std::string>;

struct Attribute {
    std::string_view key;
    std::string_view friendly;
    EMetadataType type = EMetadataType::Text;
    bool confidence = false;
};

constexpr std::size_t kBaseAttributes = 3;

/// First those that every object has, then those of each group.
constexpr std::array<Attribute, 11> kVocabulary{{
    {attribute::kObjectId, ""},
    {attribute::kBoundingBox, "Object.Bounding Box", EMetadataType::Rectangle},
    {attribute::kClassification, "", EMetadataType::Text, true},
    {attribute::kBodyGender, "Object.Person.Gender"},
    {attribute::kShirtColor, "Object.Person.Upper clothing color", EMetadataType::Color},
    {attribute::kPantsColor, "Object.Person.Lower clothing color", EMetadataType::Color},
    {attribute::kFaceGender, "Object.Face.Gender"},
    {attribute::kFaceAge, "Object.Face.Age"},
    {attribute::kFaceAccessory, "Object.Face.Accessory"},
    {attribute::kVehicleType, "Object.Vehicle.Type"},
    {attribute::kVehicleColor, "Object.Vehicle.Color", EMetadataType::Color},
}};

/// The attributes that come with the detection of one kind of object.
struct Group {
    std::array<std::string_view, 2> triggers;
    std::string_view markerKey;  ///< A list that has this one is taken to have the group.
    std::string_view keyStem;
};

constexpr std::array<Group, 3> kGroups{{
    {{"ObjectDetection.Person", "Veltrix.ObjectDetection.Person"}, attribute::kBodyGender, "Object.HumanBody."},
    {{"ObjectDetection.Face", "Veltrix.ObjectDetection.Face"}, attribute::kFaceGender, "Object.HumanFace."},
    {{"ObjectDetection.Vehicle", "Veltrix.ObjectDetection.Vehicle"}, attribute::kVehicleType, "Object.VehicleInfo."},
}};

/// The analytics that send object metadata.
constexpr std::array<std::string_view, 6> kAnalyticFamilyNames{
    "VideoAnalytics", "ObjectDetection", "MaskDetection", "SocialDistancingDetection", "Queue", "FaceDetection"};

constexpr SAnalyticOsd kGreenOutline{.ID = 1, .BorderOpacity = 100, .BorderColor = 0xFF00};

bool SendsMetadata(std::string_view name) {
    return std::ranges::any_of(kAnalyticFamilyNames, [&](std::string_view family) { return Contains(name, family); });
}

bool Lists(Names names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

void Append(Descriptors& descriptors, const Attribute& row) {
    descriptors.push_back({std::string(row.key), std::string(row.friendly), row.type, row.confidence});
}

void AddGroup(Descriptors& descriptors, const Group& group) {
    if (std::ranges::find(descriptors, group.markerKey, &SEventMetadataDescriptor::Key) != descriptors.end()) return;
    for (const Attribute& row : kVocabulary) {
        if (row.key.starts_with(group.keyStem)) Append(descriptors, row);
    }
}

const Attribute* FindAttribute(std::string_view key) {
    const auto row = std::ranges::find(kVocabulary, key, &Attribute::key);
    return row == kVocabulary.end() ? nullptr : &*row;
}

/// Gives saved descriptors the friendly names and confidence flags that they lack. True when it gave any.
bool CompleteDescriptors(Descriptors& descriptors) {
    bool changed = false;
    for (SEventMetadataDescriptor& descriptor : descriptors) {
        const Attribute* row = FindAttribute(descriptor.Key);
        if (!row) continue;
        if (descriptor.Friendly.empty() && !row->friendly.empty()) {
            descriptor.Friendly = row->friendly;
            changed = true;
        }
        if (row->confidence) changed |= !std::exchange(descriptor.Confidence, true);
    }
    return changed;
}

void UpdateMetadataRule(SAnalyticRule& rule, Names names, ERuleUpdate update, bool rulesChanged) {
    // A rule without descriptors is saved without its two switches, so it starts again as a new one would.
    const bool lostSwitches = rule.Descriptors.empty() && !rule.MetadataOnly;
    if (lostSwitches) rule.EnableEventMeta = rule.MetadataOnly = true;

    bool changed = rulesChanged;
    changed |= CompleteDescriptors(rule.Descriptors);
    changed |= SetColorDescriptorTypes(rule.Descriptors);
    if (changed) BuildAnalyticAttributeDescriptors(rule.Descriptors, names, update);
}

SAnalyticRule MakeMetadataRule(std::uint32_t inputKey, Names names) {
    SAnalyticRule rule{.Name = std::string(kAnalyticMetadataRule),
                       .EnableEventMeta = true,
                       .OsdList = {kGreenOutline},
                       .MetadataOnly = true,
                       .InputId = inputKey};
    BuildAnalyticAttributeDescriptors(rule.Descriptors, names, ERuleUpdate::AddOnly);
    return rule;
}

/// True when there were any.
bool RemoveUnlistedRules(std::vector<SAnalyticRule>& rules, Names names) {
    return std::erase_if(rules, [&](const SAnalyticRule& rule) {
               return rule.Name != kAnalyticMetadataRule && !Lists(names, rule.Name);
           }) > 0;
}

}  // namespace

void UpdateAnalyticMetadataDefinition(SDeviceAnalyticRules& configuration, std::uint32_t inputKey, Names analyticNames,
                                      ERuleUpdate update) {
    const auto input = static_cast<std::uint8_t>(HostAddress{inputKey}.SubAddress());
    bool changed = false;
    // AddAnalyticRule leaves a rule that is already there as it is.
    const auto add = [&](SAnalyticRule rule) {
        if (AddAnalyticRule(configuration, input, std::move(rule))) changed = true;
    };

    if (std::ranges::any_of(analyticNames, SendsMetadata)) add(MakeMetadataRule(inputKey, analyticNames));
    if (auto* rules = FindAnalyticRuleList(configuration, input)) {
        std::ranges::stable_sort(*rules, {}, [](const SAnalyticRule& rule) { return static_cast<int>(rule.ID); });
        if (update == ERuleUpdate::AddAndRemove) changed |= RemoveUnlistedRules(*rules, analyticNames);
    }
    for (const std::string& name : analyticNames) {
        // Motion reaches the host as an event of its own kind.
        if (name != ordex2::kMotionDetection) add({.Name = name, .InputId = inputKey});
    }

    auto* rules = FindAnalyticRuleList(configuration, input);
    if (!rules) return;
    const auto metadata = std::ranges::find(*rules, kAnalyticMetadataRule, &SAnalyticRule::Name);
    if (metadata != rules->end()) UpdateMetadataRule(*metadata, analyticNames, update, changed);
}

bool SetColorDescriptorTypes(Descriptors& descriptors) {
    bool changed = false;
    for (SEventMetadataDescriptor& descriptor : descriptors) {
        const Attribute* row = FindAttribute(descriptor.Key);
        if (row && row->type == EMetadataType::Color) changed |= std::exchange(descriptor.Type, row->type) != row->type;
    }
    return changed;
}

void BuildAnalyticAttributeDescriptors(Descriptors& descriptors, Names analyticNames, ERuleUpdate update) {
    const bool remove = update == ERuleUpdate::AddAndRemove;
    if (std::ranges::none_of(analyticNames, SendsMetadata)) {
        if (remove) descriptors.clear();
        return;
    }
    if (descriptors.empty()) {
        for (const Attribute& row : std::span(kVocabulary).first<kBaseAttributes>()) Append(descriptors, row);
    }
    for (const Group& group : kGroups) {
        if (std::ranges::find_first_of(analyticNames, group.triggers) != analyticNames.end()) {
            AddGroup(descriptors, group);
        } else if (remove) {
            std::erase_if(descriptors, [&](const auto& descriptor) { return Contains(descriptor.Key, group.keyStem); });
        }
    }
}

}  // namespace KORVELPI
