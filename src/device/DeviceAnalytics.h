#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/rules/AnalyticRules.h"
#include "analytics/rules/MetadataDefinition.h"

namespace KORVELPI {

/// A device's analytics rules. Until the manager has loaded them there are none, and none can be added.
class DeviceAnalytics {
public:
    explicit DeviceAnalytics(std::uint32_t device) : device_(device) {}

    /// Takes this device's share of the rules, in place of what it had.
    void Load(std::span<const SAnalyticRule> rules, std::shared_ptr<SAnalyticsIdPool> pool);
    void Collect(SAnalyticsConfig& config) const;
    /// Both are valid until the next Load or Update; Find gives null when there is no such rule.
    std::span<const SAnalyticRule> GetAnalyticRules(std::uint32_t input) const;
    const SAnalyticRule* Find(std::uint32_t input, std::string_view name) const;
    /// Brings an input's rules in step with the analytics that its camera runs.
    void Update(std::uint32_t input, std::span<const std::string> names, ERuleUpdate update);

    /// Both are true when the rule is this device's and has changed.
    bool SetOsd(std::uint32_t ruleKey, const std::vector<SAnalyticOsd>& styles);
    bool SetEventMeta(std::uint32_t ruleKey, bool enable);

private:
    SAnalyticRule* FindByKey(std::uint32_t ruleKey);

    std::uint32_t device_;
    std::optional<SDeviceAnalyticRules> rules_;
};

}  // namespace KORVELPI
