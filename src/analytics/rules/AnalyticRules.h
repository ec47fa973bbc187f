/// The analytics rules that the host knows each input by, and the identifiers under which it addresses them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KORVELPI {

/// How the host draws a rule on the picture.
struct SAnalyticOsd {
    int ID = 0;
    int BackgroundOpacity = 0;
    int BackgroundColor = 0;
    int BorderOpacity = 0;
    int BorderColor = 0;

    bool operator==(const SAnalyticOsd&) const = default;
};

/// The host has the types 1 to 8; these are the ones we describe attributes with.
enum class EMetadataType : std::uint32_t { Text = 2, Rectangle = 3, Color = 6 };

/// One attribute that a rule's event metadata can carry.
struct SEventMetadataDescriptor {
    std::string Key;
    std::string Friendly;
    EMetadataType Type = EMetadataType::Text;
    bool Confidence = false;

    bool operator==(const SEventMetadataDescriptor&) const = default;
};

/// As a rule's `ID`: its number is the one in its host object identifier.
inline constexpr std::uint32_t kRuleNumberInHostId = 8;

/// Both identifiers have the layout of a HostAddress.
struct SAnalyticRule {
    std::uint32_t ID = kRuleNumberInHostId;
    std::string Name;
    std::string ExtraText;  ///< Has no attribute in the documents.
    bool EnableEventMeta = false;
    std::vector<SEventMetadataDescriptor> Descriptors;
    std::vector<SAnalyticOsd> OsdList;
    bool MetadataOnly = false;
    /// Object device, object input and rule number: handed out by the pool, unrelated to the camera's own numbers.
    std::uint32_t HostObjectId = 0;
    /// The device, input and context that the rule belongs to.
    std::uint32_t InputId = 0;
    std::string DeviceUniqueName;

    bool operator==(const SAnalyticRule&) const = default;
};

struct SAnalyticInputRules {
    std::uint8_t Input = 0;
    std::uint8_t Context = 0;
    std::vector<SAnalyticRule> Rules;
};

/// The object inputs in use. There is one pool, which the manager and all devices hold together.
struct SAnalyticsIdPool {
    std::uint32_t PluginId = 0;
    std::vector<std::uint32_t> InputIds;
};

/// The rules of one device.
struct SDeviceAnalyticRules {
    std::shared_ptr<SAnalyticsIdPool> Pool;
    std::vector<SAnalyticInputRules> Inputs;
};

/// The rules of all devices, as the status document and the saved file hold them.
struct SAnalyticsConfig {
    std::uint32_t ID = 0;
    std::vector<std::uint32_t> InputIds;
    std::vector<SAnalyticRule> Rules;
};

/// An input in the low byte, a context in the high one.
struct SInputContextKey {
    std::uint16_t word = 0;
};

/// What a look-up returns is valid until a rule is added or removed; it is empty or null when nothing is found.
const std::vector<SAnalyticRule>& GetAnalyticRules(const SDeviceAnalyticRules& configuration, std::uint8_t input,
                                                   std::uint8_t context = 0);
const std::vector<SAnalyticRule>& GetAnalyticRules(const SDeviceAnalyticRules& configuration, SInputContextKey key);
const SAnalyticRule* FindAnalyticRule(const SDeviceAnalyticRules& configuration, std::uint8_t input,
                                      std::string_view name, std::uint8_t context = 0);
SAnalyticRule* FindAnalyticRuleByHostId(SDeviceAnalyticRules& configuration, std::uint32_t hostObjectId);
/// The list itself, for editing.
std::vector<SAnalyticRule>* FindAnalyticRuleList(SDeviceAnalyticRules& configuration, std::uint8_t input,
                                                 std::uint8_t context = 0);

/// Gives the rule its host object identifier and returns it as stored. Null, with nothing changed, when its name is
/// empty or already in the list, or when there is no identifier to be had.
SAnalyticRule* AddAnalyticRule(SDeviceAnalyticRules& configuration, std::uint8_t input, SAnalyticRule rule,
                               std::uint8_t context = 0);
/// The first free rule number in the object inputs of `rules`, else rule 0 of a new object input.
std::optional<std::uint32_t> NewAnalyticRuleHostId(SAnalyticsIdPool& pool, std::span<const SAnalyticRule> rules);
/// Takes the first free object input; nothing when all 4080 are in use.
std::optional<std::uint32_t> AllocateAnalyticInputId(SAnalyticsIdPool& pool);

/// Copies of the rules that belong to the first contexts of that device's inputs.
std::vector<SAnalyticInputRules> SelectAnalyticRules(std::uint32_t device, std::uint32_t inputCount,
                                                     std::span<const SAnalyticRule> rules);
void AppendAnalyticRules(const SDeviceAnalyticRules& configuration, SAnalyticsConfig& out);

/// The order of the status document: devices code, object device, object input, rule number.
bool CompareAnalyticRuleHostId(const SAnalyticRule& a, const SAnalyticRule& b);

}  // namespace KORVELPI
