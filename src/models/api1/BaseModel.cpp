// The model's life: construction, the connection's first requests, time and the event streams.
#include "models/api1/BaseModel.h"

#include "context/profiles/Ordex1Capabilities.h"
#include "device/records/DeviceCapabilities.h"
#include "ipcam/http/HttpResponse.h"
#include "models/api1/Ordex1Cgi.h"
#include "models/events/Ordex1EventNotify.h"
#include "models/events/Ordex2EventNotify.h"

using namespace KORVELPI;
using namespace KORVELPI::ordex1;

namespace {

/// The values of "sync_type" and "timezone" that the plug-in keeps a camera at.
constexpr std::string_view kSyncByNtp = "0";
constexpr std::string_view kTimeZone = "33";

/// The motion view's "mode" values with which the camera also runs video analytics.
constexpr int kFirstAnalyticsMode = 1;
constexpr int kLastAnalyticsMode = 3;

/// These cameras cannot be asked which events they raise.
std::vector<ordex2::EnabledEventsByChannel> AnalyticsEvents() {
    ordex2::EnabledEventsByChannel channel;
    channel.Events = {"Tampering",
                      "AudioDetection",
                      "VideoAnalytics.Passing",
                      "VideoAnalytics.Entering",
                      "VideoAnalytics.Exiting",
                      "VideoAnalytics.Appearing"};
    return {channel};
}

}  // namespace

CBaseModel::CBaseModel(SDeviceCapabilities& capabilities, IKorvelDevice& owner, const SModelTraits& traits)
    : capabilities_(capabilities), owner_(owner), traits_(traits) {
    if (traits_.maxWidth != 0) owner_.GetStreamCapabilities().maxResolution = {traits_.maxWidth, traits_.maxHeight};
    if (!traits_.rotationSteps.empty()) SetRotationSteps(traits_.rotationSteps);
}

CBaseModel::~CBaseModel() = default;

IKorvelDevice::FailureHandler CBaseModel::RestartOnFailure() {
    return [&owner = owner_](int httpStatus) {
        if (httpStatus != ipcam::http::kUnauthorized) owner.ScheduleRestart();
    };
}

void CBaseModel::RequestForDevice(std::string request, bool (IKorvelDevice::*handler)(const ReplyMap&), char separator,
                                  IKorvelDevice::FailureHandler onFailure) {
    owner_.MakeRequest(
        std::move(request), [&owner = owner_, handler](const ReplyMap& reply) { return (owner.*handler)(reply); },
        separator, std::move(onFailure));
}

void CBaseModel::RequestCapabilities(Continuation done) {
    // The model and the device each read a reply of their own.
    const std::string request = CgiQuery(kAboutCgi, "capability", "view").Text();
    owner_.MakeRequest(
        request, [this](std::string_view text) { return OnCapabilitiesResponse(text); }, RestartOnFailure());
    owner_.SetConnectStep(EConnectStep::Capabilities, std::move(done));
    RequestForDevice(request, &IKorvelDevice::ParseCapabilities, GetReplySeparator(), RestartOnFailure());
}

bool CBaseModel::OnCapabilitiesResponse(std::string_view text) {
    SStreamCapabilities& streams = owner_.GetStreamCapabilities();
    streams = ParseOrdex1Capabilities(text);

    if (!streams.viewModes.empty()) {
        ipcam::EncodingTable& encoding = capabilities_.encoding;
        encoding.CodecSet().clear();
        for (const SCodecResolutions& entry : streams.viewModes.front().codecs) {
            if (entry.codec == ipcam::kCodecUnknown) continue;
            encoding.Add(entry.codec);
            encoding.CodecSet().insert(entry.codec);
        }
    }
    InitGeometry();
    return false;
}

void CBaseModel::RequestNetworkInfo(Continuation done) {
    owner_.SetConnectStep(EConnectStep::NetworkInfo, std::move(done));
    RequestForDevice(CgiQuery(kBasicCgi, "ip", "view").Text(), &IKorvelDevice::GetNetworkInfo, GetReplySeparator());
}

std::string CBaseModel::GetDateViewUrl() const {
    return CgiQuery(kSystemCgi, "date", "view").Text();
}

STimeSync CBaseModel::BuildTimeSyncRequest(const ReplyMap& dateView, bool keepTimeZone) const {
    std::string corrections;
    const auto correct = [&](std::string_view name, std::string_view wanted) {
        if (dateView.contains(name) && !ValueContains(dateView, name, wanted)) {
            corrections += CgiParameter(name, wanted);
        }
    };
    correct("sync_type", kSyncByNtp);
    if (!keepTimeZone) correct("timezone", kTimeZone);

    STimeSync sync;
    if (!corrections.empty()) sync.request = ApplyRequest(kSystemCgi, "date", corrections);
    if (const auto server = FindValue(dateView, "ntpurl1")) sync.ntpServer = *server;
    return sync;
}

std::string CBaseModel::GetNtpSetUrl(std::string_view server) const {
    return ApplyRequest(kSystemCgi, "date", CgiParameter("ntpurl1", server) + CgiParameter("sync_type", kSyncByNtp));
}

void CBaseModel::StartEventStream(IEventSink& sink, const ipcam::SDeviceEndpoint& endpoint,
                                  const ipcam::SDeviceCredentials& credentials, ipcam::IChannelObserver& observer,
                                  ipcam::IDelayedExecution& executor) {
    eventStream_ = std::make_unique<ordex1::CEventNotify>(sink, endpoint, credentials, executor);
    if (motionMode_ && *motionMode_ >= kFirstAnalyticsMode && *motionMode_ <= kLastAnalyticsMode) {
        analyticsStream_ = std::make_unique<ordex2::CEventNotify>(sink, AnalyticsEvents(), capabilities_, endpoint,
                                                                  credentials, observer, executor);
    }
}

void CBaseModel::StopEventStream() {
    eventStream_.reset();
    analyticsStream_.reset();
}
