/// What the host sends a device: its `Device` element in configurations and in commands.
#include <algorithm>
#include <utility>

#include "common/Text.h"
#include "device/Device.h"
#include "device/DevicePtz.h"
#include "plugin/host/Xml.h"

using namespace KORVELPI;

namespace {

constexpr std::uint32_t kPrimary = CInput::kPrimaryStream;

/// An absent or blank attribute leaves the field as it is.
void ReadFirstWord(const TiXmlElement& element, const char* name, std::string& field) {
    const std::string_view word = FirstWord(xml::Attribute(element, name).value_or(""));
    if (!word.empty()) field = word;
}

std::uint32_t BankOf(const ipcam::SDeviceEndpoint& endpoint) {
    // The option counts from one and the bank from zero: "3" gives bank 2, while a missing option,
    // 0 or a negative number gives bank 0.
    return static_cast<std::uint32_t>(std::max(ParseInt(endpoint.options.Get("bank")).value_or(1), 1) - 1);
}

const TiXmlElement* EncoderOf(const TiXmlElement& parent) {
    const TiXmlElement* codec = parent.FirstChildElement("Codec");
    return codec ? codec->FirstChildElement("Encoder") : nullptr;
}

/// Nothing for a number that does not fit a host address.
std::optional<std::uint32_t> StreamOf(const TiXmlElement& context) {
    const auto stream = xml::UnsignedAttribute(context, "Number");
    return stream && *stream < CInput::kMaxStreams ? stream : std::nullopt;
}

}  // namespace

// The order matters. The connection comes first because it may change `bank_`, which the alarms
// are configured with, and audio comes before the encoder because its input count decides which
// audio channels are outputs. Each part is applied whatever the earlier ones returned, and the
// result tells whether at least one of them reported a change.
bool CDevice::Configure(const TiXmlElement& element, bool full) {
    bool changed = ApplyConnectionXml(element);
    changed |= ApplyIdentityXml(element);
    if (const auto supported = xml::IntAttribute(element, "RimVaultSupported")) backfill_.SetSupported(*supported == 1);

    if (const TiXmlElement* video = element.FirstChildElement("Video")) changed |= ApplyVideoXml(*video, full);
    if (const TiXmlElement* audio = element.FirstChildElement("Audio")) changed |= ApplyAudioXml(*audio, full);
    if (const TiXmlElement* encoder = EncoderOf(element)) changed |= ApplyEncoderXml(*encoder, full);
    if (const TiXmlElement* ptz = element.FirstChildElement("PTZ")) changed |= ApplyPtzXml(*this, *ptz, full);
    if (const TiXmlElement* trigger = element.FirstChildElement("Trigger")) {
        changed |= alarms_.Configure(*trigger, bank_);
    }
    changed |= ApplyContextsXml(element, full);
    return changed;
}

bool CDevice::ApplyConnectionXml(const TiXmlElement& element) {
    bool changed = false;
    // Only a real switch counts, so a repeated `Enabled` does not disturb a running connection.
    // Switching off shuts down here; switching on is left to the reconnect at the end of the
    // method.
    if (const auto enable = xml::IntAttribute(element, "Enabled"); enable && (*enable != 0) != enabled_) {
        enabled_ = !enabled_;
        if (!enabled_) Shutdown();
        changed = true;
    }

    // The attributes are read into a copy, so an element with an invalid option leaves the current
    // endpoint and its bank as they were.
    ipcam::SDeviceEndpoint endpoint = endpoint_;
    endpoint.ReadXml(element);
    const bool rejected = endpoint.options.InvalidValueSeen();
    if (!rejected && endpoint.Difference(endpoint_) != 0) {
        endpoint_ = std::move(endpoint);
        bank_ = BankOf(endpoint_);
        changed = true;
    }

    // The credentials are read in place, so the old ones are kept for telling whether they
    // changed.
    const ipcam::SDeviceCredentials previous = credentials_;
    credentials_.ReadXml(element);
    changed |= credentials_ != previous;

    // Disconnect must come before StartDiscovery: it destroys the session, and discovery builds
    // one from the new endpoint and credentials only when there is none. With the old session
    // still there, the new settings would not reach its constructor.
    if (changed && enabled_) {
        Disconnect();
        UpdateConnectedState();
        StartDiscovery();
    }
    // After a rejected address the status shows the host what really holds.
    return changed || rejected;
}

// Only a different OEM is reported as a change. The name, serial and firmware are taken over
// without a report, and a successful discovery later replaces the name, and the firmware too, with
// the camera's own.
bool CDevice::ApplyIdentityXml(const TiXmlElement& element) {
    ReadFirstWord(element, "Name", modelName_);
    ReadFirstWord(element, "Serial", serial_);
    ReadFirstWord(element, "Firmware", firmware_);
    const auto oem = xml::Attribute(element, "OEM");
    return oem && std::exchange(oem_, *oem) != *oem;
}

CInput* CDevice::InputOf(const TiXmlElement& element) {
    const auto number = xml::UnsignedAttribute(element, "Number");
    return number ? GetOrCreateInput(*number, true) : nullptr;
}

CDevice::AudioAddress CDevice::AudioOf(const TiXmlElement& element) {
    const auto number = xml::UnsignedAttribute(element, "Number");
    if (!number) return {};
    // With two audio inputs, number 1 is audio input 1, number 2 is the output of input 0 and
    // number 3 the output of input 1. The split is only right once `audioInputCount_` is.
    const bool isOutput = *number >= audioInputCount_;
    return {GetOrCreateInput(isOutput ? *number - audioInputCount_ : *number, true), isOutput};
}

bool CDevice::ApplyVideoXml(const TiXmlElement& video, bool full) {
    if (const auto count = xml::UnsignedAttribute(video, "Inputs")) {
        // A larger count is cut to what one bank holds; without the attribute the earlier count
        // stays.
        videoInputCount_ = std::min(*count, kChannelsPerBank);
    }

    bool changed = false;
    for (const TiXmlElement* element : xml::Children(video, "Input")) {
        if (CInput* input = InputOf(*element)) changed |= input->ApplyVideoInputXml(*element, kPrimary, full);
    }
    return changed;
}

bool CDevice::ApplyAudioXml(const TiXmlElement& audio, bool full) {
    // This has to precede the loop, where AudioOf uses the count to tell inputs from outputs.
    if (const auto count = xml::UnsignedAttribute(audio, "Inputs")) audioInputCount_ = *count;
    // Without it the saved outputs would leave the file while the camera is away.
    if (const auto count = xml::UnsignedAttribute(audio, "Outputs"); count && full) audioOutputCount_ = *count;

    bool changed = false;
    for (const TiXmlElement* element : xml::Children(audio, "Input")) {
        const auto [input, isOutput] = AudioOf(*element);
        if (!input) continue;
        changed |= isOutput ? input->ApplyAudioOutputXml(*element, kPrimary, full)
                            : input->ApplyAudioInputXml(*element, kPrimary, full);
    }
    return changed;
}

bool CDevice::ApplyEncoderXml(const TiXmlElement& encoder, bool full) {
    bool changed = false;
    // Audio channels here share the numbering of the `Audio` element, so AudioOf sorts them into
    // inputs and outputs as well.
    for (const TiXmlElement* element : xml::Children(encoder, "AudioChannel")) {
        const auto [input, isOutput] = AudioOf(*element);
        if (!input) continue;
        changed |= isOutput ? input->ApplyAudioOutputEnableXml(*element, kPrimary, full)
                            : input->ApplyAudioInputEnableXml(*element, kPrimary, full);
    }
    for (const TiXmlElement* channel : xml::Children(encoder, "Channel")) {
        CInput* input = InputOf(*channel);
        // Settings directly under the device belong to the primary stream and carry no profile
        // name; those of other streams come through ApplyContextXml.
        if (input) changed |= input->ApplyStreamSettingsXml(*channel, kPrimary, {}, full);
    }
    return changed;
}

bool CDevice::ApplyContextsXml(const TiXmlElement& element, bool full) {
    bool changed = false;
    for (const TiXmlElement* context : xml::Children(element, "Context")) changed |= ApplyContextXml(*context, full);
    return changed;
}

bool CDevice::ApplyContextXml(const TiXmlElement& context, bool full) {
    const auto stream = StreamOf(context);
    // Without a usable stream number the whole context is ignored and counts as no change.
    if (!stream) return false;
    const std::string name(xml::Attribute(context, "Name").value_or(""));

    bool changed = false;
    if (const TiXmlElement* encoder = EncoderOf(context)) {
        for (const TiXmlElement* channel : xml::Children(*encoder, "Channel")) {
            CInput* input = InputOf(*channel);
            if (!input) continue;
            // Only a partial element is logged as a request; a full configuration passes through
            // here silently.
            if (!full) {
                ipPlugin::Log(LogLevel::Information, "%s - Request codec change on context %u%s%s.", Name(), *stream,
                              name.empty() ? "" : " with profile name ", name.c_str());
            }
            changed |= input->ApplyStreamSettingsXml(*channel, *stream, name, full);
        }
    }
    if (const TiXmlElement* video = context.FirstChildElement("Video")) {
        // Only whether there is a name matters to the video part; the name itself goes to the
        // encoder settings above.
        changed |= ApplyContextVideoXml(*video, *stream, !name.empty());
    }
    if (const TiXmlElement* ptz = context.FirstChildElement("PTZ")) changed |= ApplyPtzXml(*this, *ptz, full, *stream);
    return changed;
}

bool CDevice::ApplyContextVideoXml(const TiXmlElement& video, std::uint32_t stream, bool named) {
    bool changed = false;
    for (const TiXmlElement* element : xml::Children(video, "Input")) {
        CInput* input = InputOf(*element);
        if (!input) continue;
        // The host deletes with any value, 0 included.
        if (xml::IntAttribute(*element, "Delete")) {
            // One deletion ends the element: inputs listed after it are not read, and the result
            // is a change.
            input->DropStream(stream);
            return true;
        }

        // Asked before the element is applied, so that the test below sees the state from before
        // this call.
        const bool wasInUse = input->IsContextInUse(stream);
        changed |= input->ApplyVideoInputXml(*element, stream, named);
        // An unnamed context that was idle is switched on, which counts as a change even when
        // applying the element changed nothing. One already in use is not enabled again, and a
        // named one is not enabled here.
        if (!named && !wasInUse) {
            input->EnableContext(*input->GetContext(stream), true);
            changed = true;
        }
    }
    return changed;
}

// Inputs directly under the device act on the primary stream, those in a `Context` on that
// context's stream. A context without a usable number is skipped, and the others still run.
void CDevice::Command(const TiXmlElement& element) {
    CommandInputs(element, kPrimary);
    for (const TiXmlElement* context : xml::Children(element, "Context")) {
        if (const auto stream = StreamOf(*context)) CommandInputs(*context, *stream);
    }
    if (const TiXmlElement* trigger = element.FirstChildElement("Trigger")) alarms_.Command(*trigger, endpoint_.host);
}

void CDevice::CommandInputs(const TiXmlElement& parent, std::uint32_t stream) {
    const TiXmlElement* video = parent.FirstChildElement("Video");
    if (!video) return;
    for (const TiXmlElement* element : xml::Children(*video, "Input")) {
        // InputOf makes a missing input, so a command may be the first thing to create one. An
        // element without a number, or whose input cannot be made, is passed over.
        if (CInput* input = InputOf(*element)) input->Command(*element, stream);
    }
}
