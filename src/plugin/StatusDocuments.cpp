#include "plugin/StatusDocuments.h"

#include <algorithm>

#include "analytics/rules/AnalyticsXml.h"
#include "plugin/host/HostRecords.h"
#include "plugin/host/Log.h"
#include "plugin/host/PluginSettings.h"
#include "plugin/host/Xml.h"
#include "plugin/host/XmlFile.h"

namespace xml = KORVELPI::xml;

namespace {

constexpr const char* kModuleVersion = "26.1.3.0";

TiXmlElement& StartStatusDocument(TiXmlDocument& document) {
    TiXmlElement& root = xml::StartHostDocument(document);
    root.SetAttribute("Delta", 0);
    return root;
}

TiXmlElement& WriteDriver(TiXmlElement& root, const ipPluginInstance& instance) {
    TiXmlElement& driver = xml::AddChild(root, "Devices");
    xml::SetNumber(driver, "ID", instance.GetId());
    driver.SetAttribute("Description", instance.GetDescription());
    xml::SetNumber(driver, "MaxDevices", kMaxDevices);
    driver.SetAttribute("DefaultUsername", instance.GetDefaultUsername());
    driver.SetAttribute("DefaultPassword", instance.GetDefaultPassword());
    driver.SetAttribute("SupportsInitialInfo", instance.GetSupportsInitialInfo());
    driver.SetAttribute("SupportsSerialPTZ", instance.GetSupportsSerialPTZ());
    driver.SetAttribute("SupportsCertValidation", instance.SupportsCertValidation() ? 1 : 0);
    instance.AddHttpConfigOptions(driver);
    if (instance.SupportsMetadata()) driver.SetAttribute("SupportsMetadata", 1);
    if (instance.UsesSecondsPerConnect()) {
        driver.SetAttribute("SecondsPerConnect", ipPlugin::Settings().SecondsPerConnect);
    }
    if (instance.GetDefaultPort() != 0) driver.SetAttribute("DefaultPort", instance.GetDefaultPort());

    for (std::uint32_t index = 0; index < instance.GetOemCount(); ++index) {
        TiXmlElement& oem = xml::AddChild(driver, "OEM");
        oem.SetAttribute("Description", instance.GetOemDescription(index));
        oem.SetAttribute("DefaultUsername", instance.GetOemDefaultUsername(index));
        oem.SetAttribute("DefaultPassword", instance.GetOemDefaultPassword(index));
        oem.SetAttribute("SupportsInitialInfo", instance.GetOemSupportsInitialInfo(index));
    }
    return driver;
}

void WriteAnalytics(TiXmlElement& root, const ipPluginInstance& instance, const DeviceTable& devices) {
    KORVELPI::SAnalyticsConfig analytics{.ID = instance.GetId()};
    for (ipDevice* device : devices.All()) device->CollectAnalytics(analytics);
    std::ranges::sort(analytics.Rules, KORVELPI::CompareAnalyticRuleHostId);
    KORVELPI::WriteAnalyticsXml(root, analytics);
}

}  // namespace

void SendModuleDocument(const ipPluginInstance& instance) {
    TiXmlDocument document;
    TiXmlElement& module = xml::AddChild(xml::AddChild(StartStatusDocument(document), "Modules"), "Module");
    module.SetAttribute("Name", instance.GetName());
    xml::SetNumber(module, "ID", instance.GetId());
    module.SetAttribute("Version", kModuleVersion);
    ipPlugin::SendXmlDocument(document, EHostRecordKind::Status);
}

void SendAndSaveStatus(const ipPluginInstance& instance, const DeviceTable& devices) {
    TiXmlDocument document;
    TiXmlElement& root = StartStatusDocument(document);
    TiXmlElement& driver = WriteDriver(root, instance);
    std::vector<std::pair<ipDevice*, TiXmlElement*>> written;
    for (ipDevice* device : devices.All()) {
        if (TiXmlElement* element = device->WriteStatusXml(driver)) written.emplace_back(device, element);
    }
    WriteAnalytics(root, instance, devices);
    ipPlugin::SendXmlDocument(document, EHostRecordKind::Status);

    driver.RemoveAttribute("DefaultPassword");
    for (const auto& [device, element] : written) device->OnStatusSent(*element);
    if (const auto error = KORVELPI::SaveFile(document, instance.GetConfigFileName())) {
        ipPlugin::Log(LogLevel::Error, "%s was not saved: %s", instance.GetConfigFileName(), error->c_str());
    }
}
