#pragma once

#include <memory>

#include "plugin/DeviceTable.h"
#include "plugin/ipPluginInstance.h"

/// Applies configuration documents: creates, configures and removes devices, and hands out the global settings and
/// the analytics rules. Keeps the identifier pool of those rules. The manager owns it.
/// Each operation takes the `eRCD` root and returns whether anything changed.
class ConfigReader {
public:
    ConfigReader(ipPluginInstance& instance, DeviceTable& devices);

    /// Throws std::invalid_argument at an incomplete `OSD`; what was applied before it stays.
    bool ApplyFromHost(const TiXmlElement& root);
    /// What cannot be read is logged and left out.
    bool ApplySaved(const TiXmlElement& root);

private:
    bool ApplyDevices(const TiXmlElement& root, bool fromFile);
    bool ApplyDevice(const TiXmlElement& element, bool& full);
    void ApplyGlobals(const TiXmlElement& root);
    bool ApplyRuleSettings(const TiXmlElement& root);
    bool ApplyRule(const TiXmlElement& rule, std::uint32_t device, std::uint32_t input);
    void RestoreAnalytics(const TiXmlElement& root);

    ipPluginInstance& instance_;
    DeviceTable& devices_;
    std::shared_ptr<KORVELPI::SAnalyticsIdPool> pool_;
};
