#include "analytics/rules/AnalyticsXml.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "analytics/rules/ObjectId.h"
#include "plugin/host/HostAddress.h"
#include "plugin/host/Log.h"
#include "plugin/host/Xml.h"

namespace KORVELPI {
namespace {

constexpr std::uint32_t kMaxByte = 255;
constexpr std::uint32_t kMaxMetadataType = 8;

constexpr std::array<std::pair<const char*, int SAnalyticOsd::*>, 5> kOsdAttributes{{
    {"ID", &SAnalyticOsd::ID},
    {"BackgroundOpacity", &SAnalyticOsd::BackgroundOpacity},
    {"BackgroundColor", &SAnalyticOsd::BackgroundColor},
    {"BorderOpacity", &SAnalyticOsd::BorderOpacity},
    {"BorderColor", &SAnalyticOsd::BorderColor},
}};

std::optional<std::uint32_t> NumberBetween(const TiXmlElement& element, const char* name, std::uint32_t lowest,
                                           std::uint32_t highest) {
    const auto number = xml::UnsignedAttribute(element, name);
    return number && *number >= lowest && *number <= highest ? number : std::nullopt;
}

std::string TextOf(const TiXmlElement& element, const char* name) {
    return std::string(xml::Attribute(element, name).value_or(""));
}

void ReadInput(const TiXmlElement& element, std::uint32_t objectDevice, SAnalyticsConfig& config) {
    const auto objectInput = NumberBetween(element, "Number", 0, kInputsPerObjectDevice - 1);
    const auto device = NumberBetween(element, "DeviceNumber", 1, kMaxDevices);
    const auto input = NumberBetween(element, "InputNumber", 0, kInputsPerObjectDevice - 1);
    const std::uint32_t context = NumberBetween(element, "ContextNumber", 0, kMaxByte).value_or(0);
    if (!objectInput || !device || !input || xml::UnsignedAttribute(element, "DevicesID").value_or(0) == 0) return;

    config.InputIds.push_back(MakeObjectId(config.ID, objectDevice, *objectInput));
    for (const TiXmlElement* child : xml::Children(element, "Rule")) {
        const auto number = NumberBetween(*child, "ID", 0, kMaxByte);
        if (!number || *number == kRuleNumberInHostId) continue;
        try {
            SAnalyticRule rule = ReadAnalyticRuleXml(*child);
            rule.ID = kRuleNumberInHostId;
            rule.HostObjectId = MakeObjectId(config.ID, objectDevice, *objectInput, *number);
            rule.InputId = MakeObjectId(config.ID, *device, *input, context);
            config.Rules.push_back(std::move(rule));
        } catch (const std::invalid_argument& error) {
            ipPlugin::Log(LogLevel::Error, "%s. Skipping saved rule %u of device %u, input %u.", error.what(), *number,
                          *device, *input);
        }
    }
}

TiXmlElement& AddInput(TiXmlElement& device, const SAnalyticRule& firstRule) {
    const HostAddress owner{firstRule.InputId};
    TiXmlElement& input = xml::AddNumbered(device, "Input", HostAddress{firstRule.HostObjectId}.SubAddress());
    xml::SetNumber(input, "DevicesID", owner.word & kDevicesCodeMask);
    xml::SetNumber(input, "DeviceNumber", owner.Device());
    xml::SetNumber(input, "InputNumber", owner.SubAddress());
    xml::SetNumber(input, "ContextNumber", owner.Index());
    return input;
}

}  // namespace

SAnalyticsConfig ReadAnalyticsXml(const TiXmlElement& root) {
    SAnalyticsConfig config;
    const TiXmlElement* analytics = root.FirstChildElement("Analytics");
    if (analytics) config.ID = xml::UnsignedAttribute(*analytics, "ID").value_or(0);
    if (config.ID == 0) return config;

    for (const TiXmlElement* device : xml::Children(*analytics, "Device")) {
        const auto number = NumberBetween(*device, "Number", 1, kMaxDevices);
        if (!number) continue;
        for (const TiXmlElement* input : xml::Children(*device, "Input")) ReadInput(*input, *number, config);
    }
    return config;
}

SAnalyticRule ReadAnalyticRuleXml(const TiXmlElement& element) {
    const auto id = xml::IntAttribute(element, "ID");
    const auto name = xml::Attribute(element, "Name");
    if (!id || !name) throw std::invalid_argument("Invalid analytic rule element");

    SAnalyticRule rule{.ID = static_cast<std::uint32_t>(*id),
                       .Name = std::string(*name),
                       .EnableEventMeta = xml::IntAttribute(element, "EnableEventMeta") == 1,
                       .MetadataOnly = xml::IntAttribute(element, "MetadataOnly") == 1,
                       .DeviceUniqueName = TextOf(element, "DeviceUniqueName")};
    rule.OsdList = ReadOsdListXml(element);
    for (const TiXmlElement* child : xml::Children(element, "EventMetadata")) {
        if (auto descriptor = ReadEventMetadataXml(*child)) rule.Descriptors.push_back(std::move(*descriptor));
    }
    return rule;
}

std::vector<SAnalyticOsd> ReadOsdListXml(const TiXmlElement& rule) {
    std::vector<SAnalyticOsd> styles;
    for (const TiXmlElement* element : xml::Children(rule, "OSD")) {
        SAnalyticOsd& style = styles.emplace_back();
        for (const auto& [name, field] : kOsdAttributes) {
            // A colour fills all 32 bits, and may be written with or without a sign.
            const auto value = xml::Int64Attribute(*element, name);
            if (!value) throw std::invalid_argument("Invalid analytic rule OSD elemet");
            style.*field = static_cast<int>(*value);
        }
    }
    return styles;
}

std::optional<SEventMetadataDescriptor> ReadEventMetadataXml(const TiXmlElement& element) {
    const auto key = xml::Attribute(element, "Key");
    const auto type = NumberBetween(element, "Type", 1, kMaxMetadataType);
    if (!key || !type) return std::nullopt;
    return SEventMetadataDescriptor{std::string(*key), TextOf(element, "Friendly"), EMetadataType{*type}};
}

void WriteAnalyticsXml(TiXmlElement& root, const SAnalyticsConfig& config) {
    TiXmlElement& analytics = xml::AddChild(root, "Analytics");
    xml::SetNumber(analytics, "ID", config.ID);

    TiXmlElement* device = nullptr;
    TiXmlElement* input = nullptr;
    HostAddress previous;
    for (const SAnalyticRule& rule : config.Rules) {
        const HostAddress id{rule.HostObjectId};
        if (!device || id.Device() != previous.Device()) {
            device = &xml::AddNumbered(analytics, "Device", id.Device());
            input = nullptr;
        }
        if (!input || id.SubAddress() != previous.SubAddress()) input = &AddInput(*device, rule);
        WriteRuleXml(rule, *input);
        previous = id;
    }
}

void WriteRuleXml(const SAnalyticRule& rule, TiXmlElement& input) {
    TiXmlElement& element = xml::AddChild(input, "Rule");
    xml::SetNumber(element, "ID", rule.ID == kRuleNumberInHostId ? HostAddress{rule.HostObjectId}.Index() : rule.ID);
    element.SetAttribute("Name", rule.Name);
    if (!rule.DeviceUniqueName.empty()) element.SetAttribute("DeviceUniqueName", rule.DeviceUniqueName);
    if (!rule.Descriptors.empty()) {
        xml::SetNumber(element, "EnableEventMeta", rule.EnableEventMeta);
        xml::SetNumber(element, "MetadataOnly", rule.MetadataOnly);
    }
    for (const SEventMetadataDescriptor& descriptor : rule.Descriptors) WriteEventMetadataXml(element, descriptor);
    for (const SAnalyticOsd& style : rule.OsdList) {
        TiXmlElement& osd = xml::AddChild(element, "OSD");
        for (const auto& [name, field] : kOsdAttributes) xml::SetNumber(osd, name, style.*field);
    }
}

void WriteEventMetadataXml(TiXmlElement& rule, const SEventMetadataDescriptor& descriptor) {
    TiXmlElement& element = xml::AddChild(rule, "EventMetadata");
    element.SetAttribute("Key", descriptor.Key);
    element.SetAttribute("Friendly", descriptor.Friendly);
    xml::SetNumber(element, "Type", static_cast<std::uint32_t>(descriptor.Type));
    xml::SetNumber(element, "Confidence", descriptor.Confidence);
}

}  // namespace KORVELPI
