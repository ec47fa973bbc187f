/// The `Device` element of the status document, which is also what the saved file holds of a device.
#include <algorithm>
#include <map>

#include "common/Text.h"
#include "context/Context.h"
#include "device/Device.h"
#include "device/DevicePtz.h"
#include "plugin/host/Xml.h"

using namespace KORVELPI;

namespace {

/// A model name that holds this code, in any case, is sold under the other maker's name.
constexpr std::string_view kOemModelCode = "mrlq";
constexpr const char* kOemName = "Marlo HD encoder";

constexpr std::uint32_t kPrimary = CInput::kPrimaryStream;

using StreamWriter = void (CInput::*)(TiXmlElement& parent, std::uint32_t stream);

/// Lets each input numbered below `limit` write its part of one stream.
void WriteEach(const InputMap& inputs, StreamWriter write, TiXmlElement& parent, std::uint32_t stream,
               std::uint32_t limit = kChannelsPerBank) {
    for (const auto& [number, input] : inputs) {
        if (number < limit) ((*input).*write)(parent, stream);
    }
}

/// Whether every stream that should run does, on the profile that the host last saw.
bool TakeRunning(const InputMap& inputs, std::uint32_t stream) {
    bool any = false;
    bool all = true;
    for (const auto& [number, input] : inputs) {
        CContext* context = input->GetContext(stream);
        if (!context) continue;
        if (context->TakeChanged()) all = false;
        if (!context->IsEnabled() || !context->IsInUse()) continue;
        any = true;
        all = all && input->IsContextConnecting(stream);
    }
    return any && all;
}

TiXmlElement& WriteVideoXml(TiXmlElement& parent, const InputMap& inputs, std::uint32_t stream) {
    TiXmlElement& video = xml::AddChild(parent, "Video");
    WriteEach(inputs, &CInput::WriteInputXml, video, stream);
    return video;
}

/// Appends `Codec`, with the choices of the first input that has the stream, and returns its `Encoder`.
TiXmlElement& WriteCodecXml(TiXmlElement& parent, const InputMap& inputs, std::uint32_t stream) {
    TiXmlElement& codec = xml::AddChild(parent, "Codec");
    const auto first =
        std::ranges::find_if(inputs, [&](const auto& entry) { return entry.second->GetContext(stream) != nullptr; });
    if (first != inputs.end()) first->second->WriteResolutionsXml(codec, stream);

    TiXmlElement& encoder = xml::AddNumbered(codec, "Encoder", 0);
    WriteEach(inputs, &CInput::WriteVideoXml, encoder, stream);
    xml::SetNumber(encoder, "Running", TakeRunning(inputs, stream));
    return encoder;
}

/// The inputs share one `Context` for each secondary stream that any of them has.
void WriteContextsXml(TiXmlElement& device, const InputMap& inputs) {
    std::map<std::uint32_t, const CContext*> firstOfStream;
    for (const auto& [number, input] : inputs) {
        input->ForEachSecondaryContext(
            [&](CContext& context) { firstOfStream.emplace(context.GetStreamNumber(), &context); });
    }
    for (const auto& [stream, context] : firstOfStream) {
        TiXmlElement& element = xml::AddChild(device, "Context");
        context->WriteNameXml(element);
        WriteVideoXml(element, inputs, stream);
        WriteCodecXml(element, inputs, stream);
    }
}

}  // namespace

TiXmlElement* CDevice::WriteStatusXml(TiXmlElement& devices) {
    TiXmlElement& element = xml::AddNumbered(devices, "Device", number_);
    WriteIdentityXml(element);
    WritePtzXml(*this, element);
    xml::SetNumber(WriteVideoXml(element, inputs_, kPrimary), "Inputs", std::ssize(inputs_));

    if (audioInputCount_ > 0 || audioOutputCount_ > 0) {
        TiXmlElement& audio = xml::AddChild(element, "Audio");
        if (audioInputCount_ > 0) xml::SetNumber(audio, "Inputs", audioInputCount_);
        if (audioOutputCount_ > 0) xml::SetNumber(audio, "Outputs", audioOutputCount_);
        WriteEach(inputs_, &CInput::WriteAudioInputXml, audio, kPrimary, audioInputCount_);
        WriteEach(inputs_, &CInput::WriteAudioOutputXml, audio, kPrimary, audioOutputCount_);
    }

    TiXmlElement& encoder = WriteCodecXml(element, inputs_, kPrimary);
    WriteEach(inputs_, &CInput::WriteAudioInChannelXml, encoder, kPrimary, audioInputCount_);
    WriteEach(inputs_, &CInput::WriteAudioOutChannelXml, encoder, kPrimary, audioOutputCount_);

    alarms_.WriteXml(element);
    WriteContextsXml(element, inputs_);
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
