// The chain of requests with which the model learns its camera, anew on every connection:
//
//     video outputs -> capability document -+-> codec information -> profiles, alarm inputs, alarm outputs -> storage
//                                           +-> application status -> analytics discovery
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analytics/Veltrix.h"
#include "analytics/discovery/AnalyticConfigDiscovery.h"
#include "analytics/rules/MetadataDefinition.h"
#include "context/profiles/Ordex2CodecInfo.h"
#include "device/records/CapabilityDocument.h"
#include "ipcam/http/HttpSession.h"
#include "models/api2/Alarms.h"
#include "models/api2/Ordex2Cgi.h"
#include "models/api2/Ordex2Model.h"
#include "models/api2/PrivacyMasks.h"
#include "plugin/host/Log.h"
#include "plugin/host/PluginSettings.h"
#include "plugin/host/Xml.h"
#include "rimvault/ordex2/StorageProtocol.h"

using namespace KORVELPI;
using namespace KORVELPI::ordex2;

namespace {

constexpr SVersion kViewModesVersion{2, 5, 1};

using InputNames = std::pair<std::uint32_t, std::vector<std::string>>;

/// The event names of each input of the device's bank, in the order in which the records first name the inputs.
std::vector<InputNames> NamesByInput(const IKorvelDevice& device, const std::vector<EnabledEventsByChannel>& records) {
    std::vector<InputNames> inputs;
    for (const EnabledEventsByChannel& record : records) {
        const auto number = InputNumberOf(device, static_cast<int>(record.Key));
        if (!number) continue;
        auto input = std::ranges::find(inputs, *number, &InputNames::first);
        if (input == inputs.end()) input = inputs.insert(input, {*number, {}});
        for (const std::string& name : record.Events) {
            if (std::ranges::find(input->second, name) == input->second.end()) input->second.push_back(name);
        }
    }
    return inputs;
}

}  // namespace

void COrdex2Model::RequestCapabilities(Continuation done) {
    storage_.reset();  // It holds the last connection's address and login.
    capabilitiesDone_ = std::move(done);
    RequestVideoOutputs();
}

void COrdex2Model::RequestVideoOutputs() {
    // Nothing reads this reply, so a camera without video outputs goes on too.
    const auto next = [this](auto /*outcome*/) { return OnVideoOutputsResponse(); };
    owner_.MakeRequest(ViewRequest(kMediaCgi, "videooutput"), IKorvelDevice::BodyHandler(next),
                       IKorvelDevice::FailureHandler(next));
}

bool COrdex2Model::OnVideoOutputsResponse() {
    RequestAttributes();
    return false;
}

void COrdex2Model::RequestAttributes() {
    auto onReply = [this](std::string_view body) {
        OnAttributesResponse(body);
        RunCapabilitiesCompletion();
        return false;
    };
    owner_.MakeRequest(std::string(kAttributesCgi), std::move(onReply), RestartOnFailure());
}

void COrdex2Model::RunCapabilitiesCompletion() {
    if (const Continuation done = std::exchange(capabilitiesDone_, {})) done();
}

void COrdex2Model::OnAttributesResponse(std::string_view body) {
    attributesDocument_ = std::make_unique<TiXmlDocument>();
    if (!xml::Parse(*attributesDocument_, body)) {
        ipPlugin::Log(LogLevel::Error, "%s - Unable to read the capability document.", GetDeviceName().c_str());
        owner_.ScheduleRestart();
        return;
    }

    // Half applied, the document would leave a device that is connected and never streams, so it counts as unread.
    try {
        ReplyMap map;
        ParseAttributesCgi(attributesDocument_->RootElement(), map);
        ApplyAttributes(map, owner_, *this, attributes_);
        RequestCodecInfo();
        if (capabilities_.openSdkSupported) {
            QueryOpenSdkApps();
        } else {
            capabilities_.openSdkAppRunning = false;  // The record outlives a change of camera or firmware.
            StartAnalyticConfigDiscovery(true);
        }
    } catch (const std::exception& error) {
        ipPlugin::Log(LogLevel::Error, "%s - Unable to apply the capability document (%s).", GetDeviceName().c_str(),
                      error.what());
        owner_.ScheduleRestart();
    }
}

std::string COrdex2Model::BuildCodecInfoView() const {
    CgiQuery query(ViewRequest(kMediaCgi, "videocodecinfo", owner_.AppendChannelParameter()));
    if (VersionAtLeast(capabilities_.cgiVersion, kViewModesVersion)) query.Add("ViewMode", "All");
    return query.Text();
}

void COrdex2Model::RequestCodecInfo() {
    owner_.MakeRequest(
        BuildCodecInfoView(), [this](std::string_view body) { return OnCodecInfoResponse(body); }, RestartOnFailure());
}

void COrdex2Model::ApplyCodecInfo(std::string_view body) {
    SStreamCapabilities& streams = owner_.GetStreamCapabilities();
    const bool masksConverted = MasksNeedConversion(owner_);
    streams = ParseOrdex2CodecInfo(body);
    if (!streams.viewModes.empty()) codecInfoRetry_.Cancel();
    SetPictureSizes(streams, attributes_.maxResolutions, owner_.GetBank());
    RequestProfiles();
    // The masks came before this table, and were read without one or with an earlier connection's.
    if (masksConverted || MasksNeedConversion(owner_)) QueryPrivacyMasks(owner_.AppendChannelParameter());
}

// No stream opens without the codecs. A restart would do, but a device that has none still serves its alarms.
void COrdex2Model::RepeatCodecInfoLater() {
    const std::chrono::seconds wait(std::max(ipPlugin::Settings().SecondsPerConnect, 1));
    codecInfoRetry_ = ipcam::GetDelayedExecutor().ScheduleAfter(wait, [this] {
        RepeatCodecInfoLater();
        if (!owner_.GetEventSink()) return;
        owner_.MakeRequest(BuildCodecInfoView(), [this](std::string_view body) {
            if (!body.starts_with("NG")) ApplyCodecInfo(body);
            return false;
        });
    });
}

bool COrdex2Model::OnCodecInfoResponse(std::string_view body) {
    RepeatCodecInfoLater();
    try {
        ApplyCodecInfo(body);
    } catch (const std::invalid_argument& refusal) {
        ipPlugin::Log(LogLevel::Error, "%s - %s.", GetDeviceName().c_str(), refusal.what());
        AddFallbackViewMode(owner_.GetStreamCapabilities());
    } catch (const std::exception& error) {
        // The rest of the chain would run without profiles; starting over is what a failed request would do.
        ipPlugin::Log(LogLevel::Error, "%s - Unable to apply the codec information (%s).", GetDeviceName().c_str(),
                      error.what());
        owner_.ScheduleRestart();
        return false;
    }
    RequestAlarmInputs();
    RequestAlarmOutputs();
    return false;
}

void COrdex2Model::RequestAlarmInputs() {
    owner_.MakeRequest(
        ViewRequest(kEventSourcesCgi, "alarminput"),
        [this](const ReplyMap& reply) { return OnAlarmInputsResponse(reply); }, kReplySeparator);
}

bool COrdex2Model::OnAlarmInputsResponse(const ReplyMap& reply) {
    // The device bounds the count, and leaves an encoder's alarms to its first bank.
    owner_.WriteInputsXml(CountIndexedKeys(reply, "AlarmInput.", ".Enable"));
    AddMotionCells(static_cast<int>(capabilities_.alarmInputCount));
    if (capabilities_.alarmInputCount == 0) return false;

    RequestForDevice(GetInputCheckUrl(), &IKorvelDevice::UpdateAlarmInputStates, kReplySeparator);
    return false;
}

void COrdex2Model::RequestAlarmOutputs() {
    owner_.MakeRequest(
        ViewRequest(kIoCgi, "alarmoutput"), [this](const ReplyMap& reply) { return OnAlarmOutputsResponse(reply); },
        kReplySeparator);
}

bool COrdex2Model::OnAlarmOutputsResponse(const ReplyMap& reply) {
    owner_.WriteOutputsXml(CountIndexedKeys(reply, "AlarmOutput.", ".Type"));
    CreateStorageProtocol();
    return false;
}

void COrdex2Model::CreateStorageProtocol() {
    ipcam::IRimVaultEventSink* engine = owner_.GetRimVaultEventSink();
    if (!engine) return;
    storage_ = std::make_unique<CStorageOrdex2Protocol>(owner_.GetCredentials(), owner_.GetEndpoint(), *engine,
                                                        owner_.HasTimezoneOption(), owner_);
}

void COrdex2Model::QueryOpenSdkApps() {
    owner_.MakeRequest(ViewRequest(kOpenSdkCgi, "apps"),
                       [this](const ipcam::HttpResponseData& response) { return OnOpenSdkAppsResponse(response); });
}

bool COrdex2Model::OnOpenSdkAppsResponse(const ipcam::HttpResponseData& response) {
    if (response.Cancelled()) return false;

    const char* failure = response.FailureText();
    if (failure) {
        ipPlugin::Log(LogLevel::Error, "%s - OpenSDK app status query failed (%s)", GetDeviceName().c_str(), failure);
    }
    const bool known = !IsInconclusive(response);
    if (known) capabilities_.openSdkAppRunning = !failure && ParseOpenSdkAppStatus(response.body);
    StartAnalyticConfigDiscovery(known);
    return true;
}

void COrdex2Model::StartAnalyticConfigDiscovery(bool appsKnown) {
    const std::unique_ptr<TiXmlDocument> document = std::move(attributesDocument_);
    CHttpSession* session = owner_.GetSession();
    if (!owner_.IsFirstConnect() || !document || !session || !session->Queue()) return;

    discovery_ = AnalyticConfigDiscovery::Create(capabilities_, *document, *session->Queue(),
                                                 [this, appsKnown](SDiscoveredAnalytics result) {
                                                     result.Complete &= appsKnown;
                                                     OnAnalyticConfigDiscovered(std::move(result));
                                                 });
}

void COrdex2Model::OnAnalyticConfigDiscovered(SDiscoveredAnalytics result) {
    const ERuleUpdate update = result.Complete ? ERuleUpdate::AddAndRemove : ERuleUpdate::AddOnly;
    motion_.SetDiscovered(std::move(result.Channels));
    // Once for each input: an update removes the rules of every name that it is not given.
    std::vector<InputNames> inputs = NamesByInput(owner_, motion_.Discovered());
    // A channel that has lost all its analytics gets no record; only a discovery that had every answer shows that.
    if (update == ERuleUpdate::AddAndRemove) {
        for (std::uint32_t number = 0; number < kChannelsPerBank; ++number) {
            if (std::ranges::find(inputs, number, &InputNames::first) == inputs.end()) inputs.push_back({number, {}});
        }
    }
    for (const auto& [number, names] : inputs) {
        if (IKorvelInput* input = owner_.GetOrCreateInput(number, false)) input->UpdateAnalyticMetadata(names, update);
    }
    owner_.SetStatusChanged();
}
