#include "plugin/ConfigReader.h"

#include "analytics/rules/AnalyticsXml.h"
#include "plugin/HostElements.h"
#include "plugin/host/Log.h"
#include "plugin/host/PluginSettings.h"

namespace xml = KORVELPI::xml;

namespace {

/// The host's number for "no input".
constexpr std::uint32_t kNoInput = 32;

std::optional<std::uint32_t> ByteAttribute(const TiXmlElement& element, const char* name) {
    const auto value = xml::UnsignedAttribute(element, name);
    return value && *value <= UINT8_MAX ? value : std::nullopt;
}

void ReadSecondsPerConnect(const TiXmlElement& element) {
    if (const auto seconds = xml::IntAttribute(element, "SecondsPerConnect")) {
        ipPlugin::Settings().SecondsPerConnect = *seconds;
    }
}

std::shared_ptr<KORVELPI::SAnalyticsIdPool> MakePool(std::vector<std::uint32_t> inputIds) {
    return std::make_shared<KORVELPI::SAnalyticsIdPool>(KORVELPI::SAnalyticsIdPool{kPluginId, std::move(inputIds)});
}

}  // namespace

ConfigReader::ConfigReader(ipPluginInstance& instance, DeviceTable& devices)
    : instance_(instance), devices_(devices), pool_(MakePool({})) {}

bool ConfigReader::ApplyFromHost(const TiXmlElement& root) {
    const auto delta = xml::IntAttribute(root, "Delta");
    if (!delta) return false;
    if (*delta == 0) {
        ApplyGlobals(root);
        return false;
    }
    const bool changed = ApplyDevices(root, false);
    return ApplyRuleSettings(root) || changed;
}

bool ConfigReader::ApplySaved(const TiXmlElement& root) {
    const bool changed = ApplyDevices(root, true);
    try {
        RestoreAnalytics(root);
    } catch (const std::exception& error) {
        ipPlugin::Log(LogLevel::Error, "Error '%s' reading the saved analytics rules.", error.what());
    }
    return changed;
}

bool ConfigReader::ApplyDevices(const TiXmlElement& root, bool fromFile) {
    bool changed = false;
    bool full = fromFile;
    for (const TiXmlElement* devices : OwnChildren(root, "Devices")) {
        if (fromFile && instance_.UsesSecondsPerConnect()) ReadSecondsPerConnect(*devices);
        for (const TiXmlElement* element : xml::Children(*devices, "Device")) {
            try {
                changed |= ApplyDevice(*element, full);
            } catch (const std::exception& error) {
                if (!fromFile) throw;
                ipPlugin::Log(LogLevel::Error, "Error '%s' reading saved device %d.", error.what(),
                              xml::IntAttribute(*element, "Number").value_or(0));
            }
        }
    }
    return changed;
}

// Once a device has been created, `full` stays set for the rest of the document.
bool ConfigReader::ApplyDevice(const TiXmlElement& element, bool& full) {
    const std::uint32_t number = xml::UnsignedAttribute(element, "Number").value_or(0);
    if (!DeviceTable::IsValidNumber(number)) return false;
    ipDevice* device = devices_.Find(number);

    if (xml::Attribute(element, "ipAddress") == "") {
        if (!device) return false;
        instance_.OnDeviceRemoved(number);
        devices_.Set(number, nullptr);
        return true;
    }

    if (!device) {
        full = true;
        devices_.Set(number, instance_.CreateDevice(number));
        device = devices_.Find(number);
        if (!device) return false;
        device->ApplyAnalyticsState({}, pool_);
    }
    return device->Configure(element, full);
}

void ConfigReader::ApplyGlobals(const TiXmlElement& root) {
    const TiXmlElement* servers = root.FirstChildElement("Servers");
    const TiXmlElement* server = servers ? servers->FirstChildElement("Server") : nullptr;
    const TiXmlElement* globals = server ? server->FirstChildElement("Globals") : nullptr;
    if (!globals) return;

    std::string& ntpAddress = ipPlugin::Settings().IPCameraNTPAddress;
    if (const auto address = xml::Attribute(*globals, "IPCameraNTPAddress"); address && *address != ntpAddress) {
        ntpAddress = *address;
        for (ipDevice* device : devices_.All()) device->OnNtpServerChanged();
    }
    ReadSecondsPerConnect(*globals);
}

bool ConfigReader::ApplyRuleSettings(const TiXmlElement& root) {
    bool changed = false;
    for (const TiXmlElement* analytics : OwnChildren(root, "Analytics")) {
        for (const TiXmlElement* deviceElement : xml::Children(*analytics, "Device")) {
            const std::uint32_t device = ByteAttribute(*deviceElement, "Number").value_or(0);
            for (const TiXmlElement* inputElement : xml::Children(*deviceElement, "Input")) {
                const std::uint32_t input = ByteAttribute(*inputElement, "Number").value_or(kNoInput);
                if (device == 0 || input == kNoInput) continue;
                for (const TiXmlElement* rule : xml::Children(*inputElement, "Rule")) {
                    changed |= ApplyRule(*rule, device, input);
                }
            }
        }
    }
    return changed;
}

bool ConfigReader::ApplyRule(const TiXmlElement& rule, std::uint32_t device, std::uint32_t input) {
    constexpr int kLeaveAlone = -1;
    const auto id = ByteAttribute(rule, "ID");
    if (!id || *id == KORVELPI::kRuleNumberInHostId) return false;
    const std::uint32_t key = HostAddress::Make(device, input, *id).word;
    const auto styles = KORVELPI::ReadOsdListXml(rule);
    const int eventMeta = xml::IntAttribute(rule, "EnableEventMeta").value_or(kLeaveAlone);

    // The key's device number is the pool's, not the table's, so only the devices know whose rule this is.
    bool changed = false;
    for (ipDevice* candidate : devices_.All()) {
        if (!styles.empty()) changed |= candidate->SetRuleOsd(key, styles);
        if (eventMeta != kLeaveAlone) changed |= candidate->SetRuleEventMeta(key, eventMeta == 1);
    }
    return changed;
}

void ConfigReader::RestoreAnalytics(const TiXmlElement& root) {
    KORVELPI::SAnalyticsConfig saved = KORVELPI::ReadAnalyticsXml(root);
    pool_ = MakePool(std::move(saved.InputIds));
    for (ipDevice* device : devices_.All()) device->ApplyAnalyticsState(saved.Rules, pool_);
}
