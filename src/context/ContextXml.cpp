/// What a stream context tells the host, and what it takes from it.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "context/AutonomousAudio.h"
#include "context/Context.h"
#include "device/records/DeviceCapabilities.h"
#include "models/api1/BaseModel.h"
#include "plugin/host/HostAddress.h"
#include "plugin/host/Xml.h"

namespace xml = KORVELPI::xml;
using KORVELPI::kChannelsPerBank;
using KORVELPI::SResolutionParameters;
using KORVELPI::VideoProfile;

namespace {

constexpr int kAudioSampleRate = 8000;
constexpr int kAudioInputBufferSamples = 800;
constexpr int kAudioOutputBufferSamples = 1000;

void AppendCopy(TiXmlElement& parent, const std::unique_ptr<TiXmlElement>& element) {
    if (element) parent.InsertEndChild(*element);
}

const char* AudioName(const std::string& hostName, const SAudioFormat* format, const char* fallback) {
    if (!hostName.empty()) return hostName.c_str();
    return format ? format->description : fallback;
}

/// True when the element has that child.
bool StoreElementClone(std::unique_ptr<TiXmlElement>& slot, const TiXmlElement& element, const char* name) {
    const TiXmlElement* child = element.FirstChildElement(name);
    if (child) slot = std::make_unique<TiXmlElement>(*child);
    return child != nullptr;
}

bool StoreAudioElement(const TiXmlElement& input, std::unique_ptr<TiXmlElement>& schedule, std::string& name) {
    const auto givenName = xml::Attribute(input, "Name");
    if (givenName) name = *givenName;
    return StoreElementClone(schedule, input, "Schedule") || givenName;
}

std::optional<KORVELPI::IntPair> ReadSize(const TiXmlElement& channel) {
    const auto width = xml::IntAttribute(channel, "Width");
    const auto height = xml::IntAttribute(channel, "Height");
    if (!width || !height) return std::nullopt;
    return KORVELPI::IntPair{*width, *height};
}

/// The short form of "StreamSettings". A negative quality is our own "none", come back. True when it changed.
bool ApplyQuality(const TiXmlElement& channel, KORVELPI::CKorvelStreamSettings& settings) {
    const auto given = xml::UnsignedAttribute(channel, "Quality");
    if (!given) return false;
    const std::uint32_t quality = settings.Quality().Clamp(*given);
    return std::exchange(settings.Quality().value, quality) != quality;
}

}  // namespace

void CContext::WriteNameXml(TiXmlElement& context) const {
    xml::SetNumber(context, "Number", GetStreamNumber());
    if (!device_.IsMultiChannel()) context.SetAttribute("Name", currentProfile_.name.c_str());
}

void CContext::WriteInputXml(TiXmlElement& video) {
    if (!inUse_) return;

    TiXmlElement& input = xml::AddNumbered(video, "Input", InputNumber());
    input.SetAttribute("Name", name_.c_str());
    AppendCopy(input, elements_.videoSchedule);
    if (const CBaseModel* model = Model(); model && model->HasMotionDetection(InputNumber())) {
        TiXmlElement& motion = xml::AddChild(input, "Motion");
        xml::SetNumber(motion, "PreMotion", preMotion_);
        xml::SetNumber(motion, "PostMotion", postMotion_);
    }
    AppendCopy(input, elements_.digitalPtz);
    AppendCopy(input, elements_.osd);
}

void CContext::WriteAudioInputXml(TiXmlElement& audio) const {
    TiXmlElement& input = xml::AddNumbered(audio, "Input", InputNumber());
    input.SetAttribute("Name", AudioName(audioInputName_, AudioFormat(), "RTSP Audio"));
    AppendCopy(input, elements_.audioInputSchedule);
}

void CContext::WriteAudioOutputXml(TiXmlElement& audio) {
    const bool onDemand = device_.GetCapabilities().hasCallRequest;
    const SAudioFormat* format = onDemand ? GetOrCreateAudioOut().AudioFormat() : AudioFormat();
    const std::uint32_t number = InputNumber() + device_.GetAudioInputCount();

    TiXmlElement& output = xml::AddNumbered(audio, "Input", number);
    xml::SetNumber(output, "Output", number);
    xml::SetNumber(output, "Ondemand", onDemand);
    output.SetAttribute("Name", AudioName(audioOutputName_, format, "RTSP Audio Out"));
    AppendCopy(output, elements_.audioOutputSchedule);
}

void CContext::WriteVideoXml(TiXmlElement& channel) {
    // Until the camera has answered, the profile holds what the saved file said, and that goes back into the file.
    const VideoProfile& profile = currentProfile_;
    const bool chosen = profile.IsChosen();
    xml::SetNumber(channel, "Number", InputNumber());
    xml::SetNumber(channel, "Enabled", enabled_);
    xml::SetNumber(channel, "Standard", chosen || profile.codec >= 0 ? profile.codec : ipcam::kCodecH264);
    xml::SetNumber(channel, "Width", chosen ? profile.width : std::max(profile.width, 0));
    xml::SetNumber(channel, "Height", chosen ? profile.height : std::max(profile.height, 0));
    xml::SetNumber(channel, "Framerate", chosen || frameRateStored_ ? profile.frameRate : 0);

    const bool withSettings =
        chosen ? !profile.inputRecordProfile : profile.settings.GetSelected() != SS::ERateControl::None;
    xml::SetNumber(channel, "Quality", withSettings ? profile.settings.GetQuality(true) : -1);
    if (withSettings) profile.settings.ToXml(channel);
    xml::SetNumber(channel, "ID", HostAddress::Make(DeviceIndex(), InputNumber(), GetStreamNumber()).word);
}

void CContext::WriteAudioInChannelXml(TiXmlElement& channel) const {
    const SAudioFormat* format = AudioFormat();
    const CBaseModel* model = Model();
    xml::SetNumber(channel, "Number", InputNumber());
    xml::SetNumber(channel, "ID", HostAddress::Make(DeviceIndex(), InputNumber() + kAudioInputSubAddress).word);
    xml::SetNumber(channel, "Enabled", Settings().audioWanted);
    xml::SetNumber(channel, "Standard", static_cast<int>(format ? format->standard : EAudioStandard::G711MuLaw));
    xml::SetNumber(channel, "SampleRate", model ? model->GetAudioSampleRate() : kAudioSampleRate);
    xml::SetNumber(channel, "BufSizeSamples", model ? model->GetAudioBufferSamples() : kAudioInputBufferSamples);
}

void CContext::WriteAudioOutChannelXml(TiXmlElement& channel) const {
    xml::SetNumber(channel, "Number", InputNumber() + device_.GetAudioInputCount());
    xml::SetNumber(channel, "ID", HostAddress::Make(DeviceIndex(), InputNumber() + kAudioOutputSubAddress).word);
    xml::SetNumber(channel, "Enabled", (audioOut_ ? audioOut_->Settings() : Settings()).backchannelWanted);
    xml::SetNumber(channel, "Standard", static_cast<int>(EAudioStandard::G711MuLaw));
    xml::SetNumber(channel, "SampleRate", kAudioSampleRate);
    xml::SetNumber(channel, "BufSizeSamples", kAudioOutputBufferSamples);
}

void CContext::WriteResolutionsXml(TiXmlElement& codec) const {
    WriteStandardsXml(codec);
    if (!currentProfile_.IsChosen()) return;

    const auto [resolutions, maxFrameRate] = CollectBankResolutions();
    const auto isCurrent = [this](const SResolutionParameters& entry) {
        return entry.width == currentProfile_.width && entry.height == currentProfile_.height;
    };
    if (std::ranges::any_of(resolutions, isCurrent)) {
        xml::AddChild(codec, "Framerate")
            .SetAttribute("Steps", KORVELPI::FormatFrameRateSteps(1, maxFrameRate).c_str());
    }
    for (const SResolutionParameters& entry : resolutions) {
        TiXmlElement& resolution = xml::AddChild(codec, "Resolution");
        xml::SetNumber(resolution, "Width", entry.width);
        xml::SetNumber(resolution, "Height", entry.height);
        resolution.SetAttribute("Name", fmt::format("{}x{}", entry.width, entry.height).c_str());
    }
}

void CContext::WriteStandardsXml(TiXmlElement& codec) const {
    const VideoProfile& profile = currentProfile_;
    const ipcam::EncodingTable& table = input_.GetEncodingTable();
    std::set<int> standards;
    if (profile.profileNumber < 0 || device_.IsMultiChannel() || (!profile.usable && profile.IsGeneral())) {
        for (const auto& entry : table.Entries()) standards.insert(entry.first);
    } else {
        // A fixed profile changes its codec by exchange with a free stream's; a special view cannot change it.
        if (profile.IsGeneral()) standards = table.CodecSet();
        standards.insert(profile.codec);
    }
    xml::SetNumber(codec, "MinStandard", standards.empty() ? ipcam::kCodecUnknown : *standards.begin());
    xml::SetNumber(codec, "MaxStandard", standards.empty() ? ipcam::kCodecUnknown : *standards.rbegin());
    codec.SetAttribute("Steps", fmt::to_string(fmt::join(standards, ",")).c_str());
}

std::pair<std::vector<SResolutionParameters>, std::uint16_t> CContext::CollectBankResolutions() const {
    const std::uint32_t first = device_.GetBank() * kChannelsPerBank;
    const auto channels = static_cast<std::uint32_t>(std::max(device_.GetChannelCount(), 0));

    std::map<std::uint32_t, SResolutionParameters> byArea;
    std::uint16_t maxFrameRate = 1;
    for (std::uint32_t channel = first; channel < std::min(first + kChannelsPerBank, channels); ++channel) {
        const auto* list = GetProfileResolutions(channel);
        if (!list) continue;
        for (const SResolutionParameters& entry : *list) {
            byArea.emplace(std::uint32_t{entry.width} * entry.height, entry);
            maxFrameRate = std::max(maxFrameRate, entry.maxFrameRate);
        }
    }

    std::vector<SResolutionParameters> resolutions;
    for (const auto& entry : byArea) resolutions.push_back(entry.second);
    return {std::move(resolutions), maxFrameRate};
}

const std::vector<SResolutionParameters>* CContext::GetProfileResolutions(std::uint32_t channel) const {
    const KORVELPI::SStreamCapabilities& table = device_.GetStreamCapabilities();
    const int number = static_cast<int>(channel);
    auto* input = dynamic_cast<IContextInput*>(device_.GetOrCreateInput(channel % kChannelsPerBank, false));
    if (const CContext* context = input ? input->GetContext(GetStreamNumber()) : nullptr) {
        const VideoProfile& profile = context->currentProfile_;
        if (const auto* list = table.FindResolutionList(number, profile.viewMode, profile.codec)) return list;
    }
    return table.FindResolutionList(number, "", currentProfile_.codec);
}

bool CContext::ApplyVideoInputXml(const TiXmlElement& input, bool /*initial*/) {
    bool taken = false;
    if (const TiXmlElement* motion = input.FirstChildElement("Motion")) {
        const auto before = xml::UnsignedAttribute(*motion, "PreMotion");
        const auto after = xml::UnsignedAttribute(*motion, "PostMotion");
        preMotion_ = before.value_or(preMotion_);
        postMotion_ = after.value_or(postMotion_);
        taken = before || after;
    }
    taken |= StoreElementClone(elements_.osd, input, "OSD");
    taken |= StoreElementClone(elements_.videoSchedule, input, "Schedule");
    taken |= StoreElementClone(elements_.digitalPtz, input, "DigPTZ");
    if (const auto name = xml::Attribute(input, "Name"); name && *name != name_) {
        name_ = *name;
        inUse_ = true;
        taken = true;
    }
    return taken;
}

bool CContext::ApplyAudioInputXml(const TiXmlElement& input, bool /*initial*/) {
    return StoreAudioElement(input, elements_.audioInputSchedule, audioInputName_);
}

bool CContext::ApplyAudioOutputXml(const TiXmlElement& input, bool initial) {
    if (initial && xml::IntAttribute(input, "Ondemand") == 1) {
        GetOrCreateAudioOut();
    } else if (initial) {
        audioOut_.reset();
    }
    return StoreAudioElement(input, elements_.audioOutputSchedule, audioOutputName_);
}

bool CContext::ApplyStreamSettingsXml(const TiXmlElement& channel, bool initial) {
    const auto enabled = xml::IntAttribute(channel, "Enabled");
    if (enabled) SetEnabled(*enabled != 0);

    if (initial) {
        StoreStreamSettings(channel);
    } else if (CBaseModel* model = Model(); model && currentProfile_.IsChosen()) {
        ChangeStreamSettings(channel, *model);
    }
    return enabled.has_value();
}

void CContext::StoreStreamSettings(const TiXmlElement& channel) {
    VideoProfile& profile = currentProfile_;
    profile.codec = xml::IntAttribute(channel, "Standard").value_or(profile.codec);
    if (const TiXmlElement* settings = channel.FirstChildElement("StreamSettings")) {
        profile.settings.FromXml(*settings);
        profile.settings.SetSelected(profile.settings.GetSelected());
    } else {
        ApplyQuality(channel, profile.settings);
    }
    if (const auto size = ReadSize(channel)) std::tie(profile.width, profile.height) = *size;
    if (const auto frameRate = xml::IntAttribute(channel, "Framerate")) {
        profile.frameRate = *frameRate;
        frameRateStored_ = true;
    }
}

void CContext::ChangeStreamSettings(const TiXmlElement& channel, CBaseModel& model) {
    const int codec = xml::IntAttribute(channel, "Standard").value_or(currentProfile_.codec);
    const bool newCodec = codec != currentProfile_.codec && KORVELPI::IsKnownCodec(codec);
    const bool exchange = newCodec && currentProfile_.usable && currentProfile_.IsGeneral();
    if (exchange) NotifyProfileChange(codec);

    VideoProfile wanted = currentProfile_;
    if (newCodec && !exchange) wanted.codec = codec;
    const TiXmlElement* settings = channel.FirstChildElement("StreamSettings");
    const bool newRateControl = settings ? wanted.settings.ApplyXml(*settings) : ApplyQuality(channel, wanted.settings);
    if (const auto size = ReadSize(channel)) std::tie(wanted.width, wanted.height) = *size;
    const bool newSize = wanted.width != currentProfile_.width || wanted.height != currentProfile_.height;
    wanted.frameRate = xml::IntAttribute(channel, "Framerate").value_or(wanted.frameRate);
    if (!newCodec && !newRateControl && !newSize && wanted.frameRate == currentProfile_.frameRate) return;

    device_.MakeAlarmRequest(model.GetProfileSetRequest(currentProfile_, wanted));
    if (newSize && GetStreamNumber() == 0) model.RequestMotionSettings(InputNumber());

    // The stream stays closed until the camera has said what it made of the change.
    addressRequest_.Cancel();
    Close(true);
    CancelReconnect();
    if (newCodec) {
        RefreshProfiles();
    } else {
        RequestProfile(wanted.profileNumber);
    }
}

bool CContext::ApplyAudioInputEnableXml(const TiXmlElement& channel, bool initial) {
    const auto enabled = xml::IntAttribute(channel, "Enabled");
    if (!enabled) return false;

    if (initial || currentProfile_.audioInput == KORVELPI::EProfileAudio::NotReported) {
        Settings().audioWanted = *enabled != 0;
        Reopen();
    } else if (const CBaseModel* model = Model()) {
        VideoProfile wanted = currentProfile_;
        wanted.audioInput = *enabled != 0 ? KORVELPI::EProfileAudio::Enabled : KORVELPI::EProfileAudio::Disabled;
        device_.MakeAlarmRequest(model->GetProfileSetRequest(currentProfile_, wanted));
        RequestProfile(wanted.profileNumber);
    }
    return false;
}

bool CContext::ApplyAudioOutputEnableXml(const TiXmlElement& channel, bool initial) {
    const auto enabled = xml::IntAttribute(channel, "Enabled");
    if (!enabled) return false;

    if (initial || currentProfile_.audioInput == KORVELPI::EProfileAudio::NotReported) {
        SetAudioOutEnabled(*enabled != 0);
    } else if (CBaseModel* model = Model()) {
        model->SetAudioOutput(*enabled != 0, InputNumber());
    }
    return false;
}
