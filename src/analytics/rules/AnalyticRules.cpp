#include "analytics/rules/AnalyticRules.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <tuple>

#include "analytics/rules/ObjectId.h"
#include "plugin/host/HostAddress.h"

namespace KORVELPI {
namespace {

constexpr std::uint32_t kRulesPerObjectInput = 8;

template <typename Configuration>
auto* FindList(Configuration& configuration, std::uint8_t input, std::uint8_t context) {
    const auto entry = std::ranges::find_if(configuration.Inputs, [&](const SAnalyticInputRules& candidate) {
        return candidate.Input == input && candidate.Context == context;
    });
    return entry == configuration.Inputs.end() ? nullptr : &entry->Rules;
}

}  // namespace

const std::vector<SAnalyticRule>& GetAnalyticRules(const SDeviceAnalyticRules& configuration, std::uint8_t input,
                                                   std::uint8_t context) {
    static const std::vector<SAnalyticRule> kNone;
    const auto* rules = FindList(configuration, input, context);
    return rules ? *rules : kNone;
}

const std::vector<SAnalyticRule>& GetAnalyticRules(const SDeviceAnalyticRules& configuration, SInputContextKey key) {
    return GetAnalyticRules(configuration, static_cast<std::uint8_t>(key.word),
                            static_cast<std::uint8_t>(key.word >> 8));
}

const SAnalyticRule* FindAnalyticRule(const SDeviceAnalyticRules& configuration, std::uint8_t input,
                                      std::string_view name, std::uint8_t context) {
    const auto& rules = GetAnalyticRules(configuration, input, context);
    const auto rule = std::ranges::find(rules, name, &SAnalyticRule::Name);
    return rule == rules.end() ? nullptr : &*rule;
}

SAnalyticRule* FindAnalyticRuleByHostId(SDeviceAnalyticRules& configuration, std::uint32_t hostObjectId) {
    for (SAnalyticInputRules& entry : configuration.Inputs) {
        const auto rule = std::ranges::find(entry.Rules, hostObjectId, &SAnalyticRule::HostObjectId);
        if (rule != entry.Rules.end()) return &*rule;
    }
    return nullptr;
}

std::vector<SAnalyticRule>* FindAnalyticRuleList(SDeviceAnalyticRules& configuration, std::uint8_t input,
                                                 std::uint8_t context) {
    return FindList(configuration, input, context);
}

SAnalyticRule* AddAnalyticRule(SDeviceAnalyticRules& configuration, std::uint8_t input, SAnalyticRule rule,
                               std::uint8_t context) {
    if (!configuration.Pool || rule.Name.empty() || FindAnalyticRule(configuration, input, rule.Name, context)) {
        return nullptr;
    }
    const auto id = NewAnalyticRuleHostId(*configuration.Pool, GetAnalyticRules(configuration, input, context));
    if (!id) return nullptr;
    rule.HostObjectId = *id;

    auto* rules = FindList(configuration, input, context);
    if (!rules) rules = &configuration.Inputs.emplace_back(SAnalyticInputRules{input, context}).Rules;
    return &rules->emplace_back(std::move(rule));
}

std::optional<std::uint32_t> NewAnalyticRuleHostId(SAnalyticsIdPool& pool, std::span<const SAnalyticRule> rules) {
    struct ObjectInput {
        std::uint32_t id;
        std::uint32_t numbersInUse;  ///< A bit for each.
    };
    std::vector<ObjectInput> inputs;
    for (const SAnalyticRule& rule : rules) {
        const HostAddress address{rule.HostObjectId};
        const std::uint32_t id = MakeObjectId(pool.PluginId, address.Device(), address.SubAddress());
        auto input = std::ranges::find(inputs, id, &ObjectInput::id);
        if (input == inputs.end()) input = inputs.insert(input, {id, 0});
        input->numbersInUse |= 1U << address.Index();
    }
    for (const ObjectInput& input : inputs) {
        const auto number = static_cast<std::uint32_t>(std::countr_one(input.numbersInUse));
        const HostAddress address{input.id};
        if (number < kRulesPerObjectInput) {
            return MakeObjectId(pool.PluginId, address.Device(), address.SubAddress(), number);
        }
    }
    return AllocateAnalyticInputId(pool);
}

std::optional<std::uint32_t> AllocateAnalyticInputId(SAnalyticsIdPool& pool) {
    std::vector<std::uint32_t> inUse = pool.InputIds;
    std::ranges::sort(inUse);
    for (std::uint32_t device = 1; device <= kMaxDevices; ++device) {
        for (std::uint32_t input = 0; input < kInputsPerObjectDevice; ++input) {
            const std::uint32_t id = MakeObjectId(pool.PluginId, device, input);
            if (!std::ranges::binary_search(inUse, id)) return pool.InputIds.emplace_back(id);
        }
    }
    return std::nullopt;
}

std::vector<SAnalyticInputRules> SelectAnalyticRules(std::uint32_t device, std::uint32_t inputCount,
                                                     std::span<const SAnalyticRule> rules) {
    std::vector<SAnalyticInputRules> inputs;
    for (std::uint32_t input = 0; input < inputCount; ++input) {
        SAnalyticInputRules entry{.Input = static_cast<std::uint8_t>(input)};
        std::ranges::copy_if(rules, std::back_inserter(entry.Rules), [&](const SAnalyticRule& rule) {
            const HostAddress owner{rule.InputId};
            return owner.Device() == device && owner.SubAddress() == input && owner.Index() == 0;
        });
        if (!entry.Rules.empty()) inputs.push_back(std::move(entry));
    }
    return inputs;
}

void AppendAnalyticRules(const SDeviceAnalyticRules& configuration, SAnalyticsConfig& out) {
    for (const SAnalyticInputRules& entry : configuration.Inputs) {
        out.Rules.insert(out.Rules.end(), entry.Rules.begin(), entry.Rules.end());
    }
}

bool CompareAnalyticRuleHostId(const SAnalyticRule& a, const SAnalyticRule& b) {
    const auto rank = [](HostAddress id) {
        return std::tuple(id.word & kDevicesCodeMask, id.Device(), id.SubAddress(), id.Index());
    };
    return rank({a.HostObjectId}) < rank({b.HostObjectId});
}

}  // namespace KORVELPI
