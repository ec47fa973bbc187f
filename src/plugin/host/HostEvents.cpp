#include "plugin/host/HostEvents.h"

#include <fmt/core.h>
#include <tinyxml2.h>

#include "plugin/host/HostRecords.h"
#include "plugin/host/Xml.h"

namespace ipPlugin {
namespace {

namespace xml = KORVELPI::xml;

/// An event document that is being built: eRCD / <family> / Device.
class Event {
public:
    explicit Event(std::uint32_t device, const char* family = "Devices")
        : device_(xml::AddNumbered(StartFamily(document_, family), "Device", device)) {}

    static TiXmlElement& StartFamily(TiXmlDocument& document, const char* family) {
        TiXmlElement& element = xml::AddChild(xml::StartHostDocument(document), family);
        xml::SetNumber(element, "ID", kPluginId);
        return element;
    }

    TiXmlElement& Device() { return device_; }
    /// Stream 0 is described by the device's own element.
    TiXmlElement& Context(std::uint32_t context) {
        return context == 0 ? device_ : xml::AddNumbered(device_, "Context", context);
    }
    void Send() const { SendXmlDocument(document_, EHostRecordKind::Event); }

private:
    TiXmlDocument document_;
    TiXmlElement& device_;
};

void SetState(TiXmlElement& element, const char* name, bool state, ipcam::STimestamp time) {
    element.SetAttribute(name, state ? 1 : 0);
    xml::SetNumber(element, "Time", time.seconds);
    xml::SetNumber(element, "Milliseconds", time.milliseconds);
}

TiXmlElement& AddVideoInput(TiXmlElement& parent, std::uint32_t input) {
    return xml::AddNumbered(xml::AddChild(parent, "Video"), "Input", input);
}

TiXmlElement& AddEncoder(TiXmlElement& parent) {
    return xml::AddNumbered(xml::AddChild(parent, "Codec"), "Encoder", 0);
}

void SendDeviceDetail(std::uint32_t device, const char* name, int value) {
    Event event(device);
    event.Device().SetAttribute(name, value);
    event.Device().SetAttribute("Status", 0);
    event.Send();
}

/// tinyxml2's format, but with a decimal point whatever locale the host has set.
std::string FormatReal(double value) {
    return fmt::format("{:.17g}", value);
}

void PrintProperty(tinyxml2::XMLPrinter& printer, const ipcam::SEventProperty& property) {
    printer.OpenElement("EventMetadata");
    printer.PushAttribute("Key", property.name.c_str());
    if (const auto* rectangle = std::get_if<ipcam::SGenericRectangle<int>>(&property.value)) {
        printer.PushAttribute("Value", KORVELPI::RectToPolygonWkt(*rectangle).c_str());
    } else if (const auto* point = std::get_if<ipcam::SPointBase<int>>(&property.value)) {
        printer.PushAttribute("Value", KORVELPI::PointToWkt(*point).c_str());
    } else if (const auto* text = std::get_if<std::string>(&property.value)) {
        printer.PushAttribute("Value", text->c_str());
        if (property.confidence != 0) printer.PushAttribute("Confidence", FormatReal(property.confidence).c_str());
    } else if (const auto* number = std::get_if<int>(&property.value)) {
        printer.PushAttribute("Value", *number);
    } else if (const auto* real = std::get_if<double>(&property.value)) {
        printer.PushAttribute("Value", FormatReal(*real).c_str());
    }
    printer.CloseElement();
}

}  // namespace

void SendDeviceEvent(const TiXmlElement& device) {
    TiXmlDocument document;
    Event::StartFamily(document, "Devices").InsertEndChild(device);
    SendXmlDocument(document, EHostRecordKind::Event);
}

void SendContextMotionEvent(std::uint32_t device, std::uint32_t input, std::uint32_t context, bool motion,
                            ipcam::STimestamp time) {
    Event event(device);
    TiXmlElement& element = AddVideoInput(event.Context(context), input);
    SetState(element, "Motion", motion, time);
    if (context == 0) element.SetAttribute("Context", 0);
    event.Send();
}

void SendVideoLossEvent(std::uint32_t device, std::uint32_t input, bool loss, ipcam::STimestamp time) {
    Event event(device);
    SetState(AddVideoInput(event.Device(), input), "Loss", loss, time);
    event.Send();
}

void SendAudioChannelConnected(std::uint32_t device, std::uint32_t channel, bool connected, ipcam::STimestamp time) {
    Event event(device);
    SetState(xml::AddNumbered(AddEncoder(event.Device()), "AudioChannel", channel), "Connected", connected, time);
    event.Send();
}

void SendHttpStatus(std::uint32_t device, int status) {
    SendDeviceDetail(device, "HttpStatus", status);
}

void SendTransportStatus(std::uint32_t device, int status) {
    SendDeviceDetail(device, "TransportStatus", status);
}

void SendConnectionStatus(const SHostStatusTarget& target, EConnectionReport report, bool connected, int status,
                          ipcam::STimestamp time) {
    using Scope = SHostStatusTarget::Scope;
    Event event(target.device);
    TiXmlElement* subject = &event.Device();
    if (target.scope != Scope::Device) {
        TiXmlElement& context = event.Context(target.scope == Scope::ContextChannel ? target.context : 0);
        subject = &xml::AddNumbered(AddEncoder(context), "Channel", target.channel);
    }
    if (report != EConnectionReport::StatusOnly) SetState(*subject, "Connected", connected, time);
    if (report != EConnectionReport::ConnectionOnly) subject->SetAttribute("Status", status);
    event.Send();
}

void SendConnectionState(const SHostStatusTarget& target, int status, bool connected) {
    SendConnectionStatus(target, EConnectionReport::ConnectionAndStatus, connected, status,
                         ipcam::STimestamp::ThisSecond());
}

void SendConnectionError(const SHostStatusTarget& target, int status) {
    SendConnectionStatus(target, EConnectionReport::StatusOnly, false, status, {});
}

void SendAlarmTrigger(std::uint32_t device, std::uint32_t number, bool isInput, bool alarm, ipcam::STimestamp time) {
    Event event(device);
    TiXmlElement& trigger = xml::AddChild(event.Device(), "Trigger");
    SetState(xml::AddNumbered(trigger, isInput ? "Input" : "Output", number), "Alarm", alarm, time);
    event.Send();
}

void SendInputAlarm(std::uint32_t device, std::uint32_t number, bool alarm, ipcam::STimestamp time) {
    SendAlarmTrigger(device, number, true, alarm, time);
}

void SendOutputAlarm(std::uint32_t device, std::uint32_t number, bool alarm, ipcam::STimestamp time) {
    SendAlarmTrigger(device, number, false, alarm, time);
}

void SendRuleAlarm(std::uint32_t device, std::uint32_t input, std::uint32_t rule, bool alarm, ipcam::STimestamp time) {
    Event event(device, "Analytics");
    TiXmlElement& element = xml::AddChild(xml::AddNumbered(event.Device(), "Input", input), "Rule");
    xml::SetNumber(element, "ID", rule);
    SetState(element, "Alarm", alarm, time);
    event.Send();
}

void SendAnalyticsEvent(std::uint32_t device, std::uint32_t input, std::uint32_t rule, bool alarm,
                        std::span<const ipcam::EventObject> objects, ipcam::STimestamp time) {
    if (objects.empty()) {
        SendRuleAlarm(device, input, rule, alarm, time);
        return;
    }

    // These come with every picture of a busy scene, so they are printed without building a tree.
    tinyxml2::XMLPrinter printer;
    printer.PushDeclaration(R"(xml version="1.0" encoding="UTF-8")");
    printer.OpenElement("eRCD");
    const auto open = [&printer](const char* name, const char* key, std::uint32_t value) {
        printer.OpenElement(name);
        printer.PushAttribute(key, value);
    };
    open("Analytics", "ID", kPluginId);
    open("Device", "Number", device);
    open("Input", "Number", input);
    for (const ipcam::EventObject& object : objects) {
        open("Rule", "ID", rule);
        printer.PushAttribute("Alarm", alarm ? 1 : 0);
        printer.PushAttribute("Time", time.seconds);
        printer.PushAttribute("Milliseconds", time.milliseconds);
        for (const ipcam::SEventProperty& property : object) PrintProperty(printer, property);
        printer.CloseElement();
    }
    constexpr int kOpenElements = 4;
    for (int i = 0; i < kOpenElements; ++i) printer.CloseElement();

    // Unlike the other documents' lengths, this one counts the terminating zero.
    SHostRecord record = MakeRecord(EHostRecordKind::Analytics, EHostRecordType::Xml, printer.CStr(),
                                    static_cast<std::size_t>(printer.CStrSize()));
    record.media.mark = kHostMediaHeaderMark;
    HostCallback(record);
}

void SendAnalyticsEventAt(HostAddress ruleKey, bool alarm, std::span<const ipcam::EventObject> objects,
                          KORVELPI::WallTime time) {
    SendAnalyticsEvent(ruleKey.Device(), ruleKey.SubAddress(), ruleKey.Index(), alarm, objects,
                       ipcam::STimestamp::From(time));
}

}  // namespace ipPlugin
