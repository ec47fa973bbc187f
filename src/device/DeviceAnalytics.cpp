/*
 * Holds one device's rules in an optional that stays empty until Load fills it, so before that
 * lookups give nothing and the other calls do nothing. Update changes the loaded set in place,
 * while the two setters find a rule by its host key and report whether its stored value differed.
 */
#include "device/DeviceAnalytics.h"

#include <utility>

#include "device/records/DeviceCapabilities.h"
#include "plugin/host/HostAddress.h"

namespace KORVELPI {

void DeviceAnalytics::Load(std::span<const SAnalyticRule> rules, std::shared_ptr<SAnalyticsIdPool> pool) {
    rules_ = SDeviceAnalyticRules{std::move(pool), SelectAnalyticRules(device_, kChannelsPerBank, rules)};
}

void DeviceAnalytics::Collect(SAnalyticsConfig& config) const {
    if (rules_) AppendAnalyticRules(*rules_, config);
}

std::span<const SAnalyticRule> DeviceAnalytics::GetAnalyticRules(std::uint32_t input) const {
    if (!rules_) return {};
    // The input number is narrowed to eight bits, so it must be below 256 to reach its own rules.
    return KORVELPI::GetAnalyticRules(*rules_, static_cast<std::uint8_t>(input));
}

const SAnalyticRule* DeviceAnalytics::Find(std::uint32_t input, std::string_view name) const {
    return rules_ ? FindAnalyticRule(*rules_, static_cast<std::uint8_t>(input), name) : nullptr;
}

void DeviceAnalytics::Update(std::uint32_t input, std::span<const std::string> names, ERuleUpdate update) {
    if (rules_) UpdateAnalyticMetadataDefinition(*rules_, HostAddress::Make(device_, input).word, names, update);
}

bool DeviceAnalytics::SetOsd(std::uint32_t ruleKey, const std::vector<SAnalyticOsd>& styles) {
    SAnalyticRule* rule = FindByKey(ruleKey);
    // The exchange stores the new list and yields the old one, so sending the same styles again
    // gives false, as an unknown key does.
    return rule && std::exchange(rule->OsdList, styles) != styles;
}

bool DeviceAnalytics::SetEventMeta(std::uint32_t ruleKey, bool enable) {
    SAnalyticRule* rule = FindByKey(ruleKey);
    return rule && std::exchange(rule->EnableEventMeta, enable) != enable;
}

SAnalyticRule* DeviceAnalytics::FindByKey(std::uint32_t ruleKey) {
    return rules_ ? FindAnalyticRuleByHostId(*rules_, ruleKey) : nullptr;
}

}  // namespace KORVELPI
