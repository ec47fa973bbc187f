/// Routes the host's XML to and from the context of one stream.
#include "context/Context.h"
#include "device/Input.h"
#include "plugin/host/Log.h"
#include "plugin/host/Xml.h"

using namespace KORVELPI;

void CInput::WriteInputXml(TiXmlElement& video, std::uint32_t stream) {
    if (CContext* context = GetContext(stream)) context->WriteInputXml(video);
}

void CInput::WriteAudioInputXml(TiXmlElement& audio, std::uint32_t stream) {
    if (CContext* context = GetContext(stream)) context->WriteAudioInputXml(audio);
}

void CInput::WriteAudioOutputXml(TiXmlElement& audio, std::uint32_t stream) {
    if (CContext* context = GetContext(stream)) context->WriteAudioOutputXml(audio);
}

void CInput::WriteResolutionsXml(TiXmlElement& codec, std::uint32_t stream) {
    if (CContext* context = GetContext(stream)) context->WriteResolutionsXml(codec);
}

// The child is added only once the context is found, so a missing stream leaves no empty Channel
// element behind.
void CInput::WriteVideoXml(TiXmlElement& encoder, std::uint32_t stream) {
    if (CContext* context = GetContext(stream)) context->WriteVideoXml(xml::AddChild(encoder, "Channel"));
}

void CInput::WriteAudioInChannelXml(TiXmlElement& encoder, std::uint32_t stream) {
    if (CContext* context = GetContext(stream)) context->WriteAudioInChannelXml(xml::AddChild(encoder, "AudioChannel"));
}

// Uses the same element name as the audio input writer, so only the parent passed in tells the two
// apart.
void CInput::WriteAudioOutChannelXml(TiXmlElement& encoder, std::uint32_t stream) {
    if (CContext* context = GetContext(stream)) {
        context->WriteAudioOutChannelXml(xml::AddChild(encoder, "AudioChannel"));
    }
}

// Making the context here lets settings arrive before the camera's profiles do; SyncProfiles later
// finds a profile for it or removes it. CreateContext does not check the stream number, so the
// caller must keep it below kMaxStreams.
bool CInput::ApplyVideoInputXml(const TiXmlElement& input, std::uint32_t stream, bool initial) {
    return CreateContext(stream).ApplyVideoInputXml(input, initial);
}

bool CInput::ApplyStreamSettingsXml(const TiXmlElement& channel, std::uint32_t stream, const std::string& name,
                                    bool initial) {
    CContext& context = CreateContext(stream);
    // An empty name leaves the present one as it is. The name is set before the other settings are
    // applied, and is logged only for changes after the initial load.
    if (!name.empty()) {
        if (!initial) {
            ipPlugin::Log(LogLevel::Information, "%s FromVideoChannel - Set profile name in context %u to %s",
                          Address().c_str(), stream, name.c_str());
        }
        context.SetName(name);
    }
    return context.ApplyStreamSettingsXml(channel, initial);
}

bool CInput::ApplyAudioInputEnableXml(const TiXmlElement& channel, std::uint32_t stream, bool initial) {
    return CreateContext(stream).ApplyAudioInputEnableXml(channel, initial);
}

bool CInput::ApplyAudioOutputEnableXml(const TiXmlElement& channel, std::uint32_t stream, bool initial) {
    return CreateContext(stream).ApplyAudioOutputEnableXml(channel, initial);
}

// Looks the stream up without making it. A missing one returns false, meaning no change, and the
// && keeps the null pointer from being used.
bool CInput::ApplyAudioInputXml(const TiXmlElement& input, std::uint32_t stream, bool initial) {
    CContext* context = GetContext(stream);
    return context && context->ApplyAudioInputXml(input, initial);
}

// Treats a missing stream as ApplyAudioInputXml does, so audio settings alone do not bring a
// stream into being.
bool CInput::ApplyAudioOutputXml(const TiXmlElement& input, std::uint32_t stream, bool initial) {
    CContext* context = GetContext(stream);
    return context && context->ApplyAudioOutputXml(input, initial);
}
