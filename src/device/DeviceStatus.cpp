/// The `Device` element of the status document, which is also what the saved file holds of a device.
#include <algorithm>
#include <set>
#include <vector>

#include "common/Text.h"
#include "context/CPrimaryContext.h"
#include "device/Device.h"
#include "device/DevicePtz.h"
#include "plugin/host/Xml.h"

using namespace KORVELPI;

namespace {

/// A model name that holds this code, in any case, is sold under the other maker's name.
constexpr std::string_view kOemModelCode = "mrlq";
constexpr const char* kOemName = "Marlo HD encoder";

/// The contexts of one stream number, in the order of their inputs.
using Contexts = std::vector<CContext*>;

/// Those of the inputs numbered below `limit`.
Contexts ContextsOf(const InputMap& inputs, std::uint32_t stream, std::uint32_t limit = kChannelsPerBank) {
    Contexts contexts;
    for (const auto& [number, input] : inputs) {
        if (CContext* context = input->GetContext(stream); context && number < limit) contexts.push_back(context);
    }
    return contexts;
}

std::set<std::uint32_t> SecondaryStreams(const InputMap& inputs) {
    std::set<std::uint32_t> streams;
    for (const auto& [number, input] : inputs) {
        for (const auto& [stream, context] : input->Contexts()) streams.insert(stream);
    }
    streams.erase(CInput::kPrimaryStream);
    return streams;
}

/// Whether every stream that should run does, on the profile that the host last saw.
bool TakeRunning(const Contexts& contexts) {
    bool any = false;
    bool all = true;
    for (CContext* context : contexts) {
        if (context->TakeChanged()) all = false;
        if (!context->IsEnabled() || !context->IsInUse()) continue;
        any = true;
        all = all && context->IsStarted();
    }
    return any && all;
}

TiXmlElement& WriteVideoXml(TiXmlElement& parent, const Contexts& contexts) {
    TiXmlElement& video = xml::AddChild(parent, "Video");
    for (CContext* context : contexts) context->WriteInputXml(video);
    return video;
}

/// Appends `Codec` and returns its `Encoder`.
TiXmlElement& WriteCodecXml(TiXmlElement& parent, const Contexts& contexts) {
    TiXmlElement& codec = xml::AddChild(parent, "Codec");
    if (!contexts.empty()) contexts.front()->WriteResolutionsXml(codec);

    TiXmlElement& encoder = xml::AddNumbered(codec, "Encoder", 0);
    for (CContext* context : contexts) context->WriteVideoXml(xml::AddChild(encoder, "Channel"));
    xml::SetNumber(encoder, "Running", TakeRunning(contexts));
    return encoder;
}

void WriteContextXml(TiXmlElement& device, const Contexts& contexts) {
    TiXmlElement& element = xml::AddChild(device, "Context");
    contexts.front()->WriteNameXml(element);
    WriteVideoXml(element, contexts);
    WriteCodecXml(element, contexts);
}

}  // namespace

TiXmlElement* CDevice::WriteStatusXml(TiXmlElement& devices) {
    TiXmlElement& element = xml::AddNumbered(devices, "Device", number_);
    WriteIdentityXml(element);
    WritePtzXml(*this, element);

    const Contexts primaries = ContextsOf(inputs_, CInput::kPrimaryStream);
    const Contexts audioInputs = ContextsOf(inputs_, CInput::kPrimaryStream, audioInputCount_);
    const Contexts audioOutputs = ContextsOf(inputs_, CInput::kPrimaryStream, audioOutputCount_);
    xml::SetNumber(WriteVideoXml(element, primaries), "Inputs", std::ssize(inputs_));

    if (audioInputCount_ > 0 || audioOutputCount_ > 0) {
        TiXmlElement& audio = xml::AddChild(element, "Audio");
        if (audioInputCount_ > 0) xml::SetNumber(audio, "Inputs", audioInputCount_);
        if (audioOutputCount_ > 0) xml::SetNumber(audio, "Outputs", audioOutputCount_);
        for (CContext* context : audioInputs) context->WriteAudioInputXml(audio);
        for (CContext* context : audioOutputs) context->WriteAudioOutputXml(audio);
    }

    TiXmlElement& encoder = WriteCodecXml(element, primaries);
    for (CContext* context : audioInputs) context->WriteAudioInChannelXml(xml::AddChild(encoder, "AudioChannel"));
    for (CContext* context : audioOutputs) context->WriteAudioOutChannelXml(xml::AddChild(encoder, "AudioChannel"));

    alarms_.WriteXml(element);
    for (const std::uint32_t stream : SecondaryStreams(inputs_)) WriteContextXml(element, ContextsOf(inputs_, stream));
    return &element;
}

void CDevice::WriteIdentityXml(TiXmlElement& element) const {
    xml::SetNumber(element, "Enabled", enabled_);
    endpoint_.WriteXml(element);
    credentials_.WriteStatusXml(element);

    if (!oem_.empty()) {
        element.SetAttribute("OEM", oem_);
    } else if (Contains(ToLower(modelName_), kOemModelCode)) {
        element.SetAttribute("OEM", kOemName);
    }
    element.SetAttribute("Name", modelName_);
    element.SetAttribute("Serial", serial_);
    element.SetAttribute("Firmware", firmware_);
    xml::SetNumber(element, "RimVaultSupported", backfill_.IsSupported());
}
