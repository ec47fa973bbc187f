// The model's operations: each finds its input's channel and hands the job on.
#include "models/api2/Ordex2Model.h"

#include <fmt/core.h>
#include <tinyxml.h>

#include <utility>

#include "analytics/VideoAnalysisRequests.h"
#include "common/Scaling.h"
#include "context/profiles/ProfileParsers.h"
#include "models/api2/Alarms.h"
#include "models/api2/AudioOutput.h"
#include "models/api2/Ordex2Cgi.h"
#include "models/api2/PrivacyMasks.h"
#include "models/api2/Profiles.h"
#include "models/api2/Ptz.h"
#include "models/api2/SystemSettings.h"
#include "models/events/Ordex2EventNotify.h"
#include "plugin/host/Log.h"
#include "rimvault/ordex2/StorageProtocol.h"

using namespace KORVELPI;
using namespace KORVELPI::ordex2;

COrdex2Model::COrdex2Model(SDeviceCapabilities& capabilities, IKorvelDevice& owner)
    : CBaseModel(capabilities, owner), motion_(*this, owner) {}

COrdex2Model::~COrdex2Model() {
    if (storage_) storage_->Cancel(true);
}

char COrdex2Model::GetReplySeparator() const {
    return kReplySeparator;
}

void COrdex2Model::RequestNetworkInfo(Continuation done) {
    networkInfoDone_ = std::move(done);
    owner_.MakeRequest(
        ViewRequest(kNetworkCgi, "interface"),
        [this](const ReplyMap& reply) { return OnNetworkInterfaceResponse(reply); }, kReplySeparator);
}

bool COrdex2Model::OnNetworkInterfaceResponse(const ReplyMap& reply) {
    ApplyNetworkView(owner_, reply);
    RequestRtspInfo();
    return false;
}

void COrdex2Model::RequestRtspInfo() {
    owner_.MakeRequest(
        ViewRequest(kNetworkCgi, "rtsp"), [this](const ReplyMap& reply) { return OnRtspInfoResponse(reply); },
        kReplySeparator);
}

bool COrdex2Model::OnRtspInfoResponse(const ReplyMap& reply) {
    ApplyNetworkView(owner_, reply);
    if (const Continuation done = std::exchange(networkInfoDone_, {})) done();
    return false;
}

std::string COrdex2Model::GetDateViewUrl() const {
    return ViewRequest(kSystemCgi, "date");
}

STimeSync COrdex2Model::BuildTimeSyncRequest(const ReplyMap& dateView, bool keepTimeZone) const {
    return BuildTimeSync(dateView, keepTimeZone);
}

std::string COrdex2Model::GetNtpSetUrl(std::string_view server) const {
    return BuildNtpSetRequest(server);
}

void COrdex2Model::RequestProfiles() {
    RequestProfileList(owner_, GetDeviceName(), {});
}

void COrdex2Model::RefreshProfiles(std::uint32_t input) {
    RequestProfileList(owner_, GetDeviceName(), CgiParameter("Channel", ChannelOf(owner_, input)));
}

void COrdex2Model::RequestProfile(std::uint32_t input, int profileNumber, ProfileHandler done) {
    owner_.MakeRequest(
        BuildProfileView(ChannelOf(owner_, input), profileNumber),
        [this, deliver = std::move(done)](std::string_view body) { return OnProfileResponse(body, deliver); });
}

bool COrdex2Model::OnProfileResponse(std::string_view body, const ProfileHandler& done) {
    const auto profiles = ParseVideoProfileList(owner_.IsMultiChannel(), body, kReplySeparator,
                                                ordex2::MakeProfileParser(owner_, GetDeviceName()));
    return !profiles.empty() && done(profiles.front());
}

void COrdex2Model::RequestStreamUri(std::uint32_t input, int profileNumber, PathHandler done) {
    owner_.MakeRequest(BuildStreamUriView(ChannelSelection(owner_, input), profileNumber),
                       [this, profileNumber, deliver = std::move(done)](std::string_view body) {
                           return OnStreamUriResponse(body, profileNumber, deliver);
                       });
}

bool COrdex2Model::OnStreamUriResponse(std::string_view body, int profileNumber, const PathHandler& done) const {
    if (const auto path = ParseStreamPath(body)) {
        done(*path);
    } else {
        // Without the reply, which may hold a password.
        ipPlugin::Log(LogLevel::Warning, "%s - Unable to read the stream address of profile %d.",
                      GetDeviceName().c_str(), profileNumber);
    }
    return false;
}

std::string COrdex2Model::GetProfileSetRequest(const VideoProfile& current, const VideoProfile& wanted) const {
    return BuildProfileUpdate(current, wanted, owner_.GetStreamCapabilities());
}

void COrdex2Model::SetAudioOutput(bool enable, std::uint32_t input) {
    SwitchAudioOutput(owner_, input, enable);
}

void COrdex2Model::StopCallRequest() {
    SetCallState(ECallState::StopSent);
    owner_.MakeRequest(CgiQuery(kNetworkCgi, "sipcall", "control").Add("StopCallRequest", kTrue).Text(),
                       [this](std::string_view /*body*/) { return OnStopCallResponse(); });
}

bool COrdex2Model::OnStopCallResponse() {
    SetCallState(ECallState::Stopped);
    return false;
}

std::string COrdex2Model::FormatMotionArea(int index, const SRect& area) const {
    return CgiParameter(fmt::format("ROI.{}.Coordinate", index + 1),
                        FormatCoordinateList(area, capabilities_.motionCoordinatePoints));
}

std::string COrdex2Model::GetObjectSizeParam(int percent) const {
    const IntPair widths{capabilities_.motionObjectMinWidth, capabilities_.motionObjectMaxWidth};
    return CgiParameter("MinimumObjectSize", FormatIntPair(ScaleFromPercent(percent, widths), ",")) +
           CgiParameter("MaximumObjectSize", FormatIntPair(capabilities_.motionMaxObjectSize, ","));
}

bool COrdex2Model::RequestPrivacyMasks(std::uint32_t input) {
    return QueryPrivacyMasks(CgiParameter("Channel", ChannelOf(owner_, input)));
}

bool COrdex2Model::QueryPrivacyMasks(std::string_view selection) {
    RequestPrivacyView(owner_, selection);
    return true;
}

std::string COrdex2Model::GetPrivacyAddRequest(std::uint32_t input, int left, int top, int width, int height,
                                               FlipMode /*flip*/) {
    if (left == 0 && top == 0 && width == 0 && height == 0) return {};
    const int channel = ChannelOf(owner_, input);
    const SMaskRect mask = MaskToCamera(MaskFromExtents(left, top, width, height), owner_.GetStreamCapabilities(),
                                        channel, owner_.GetInputRotation(input));
    return BuildPrivacyAddRequest(channel, mask, capabilities_.privacyCoordinatePoints);
}

std::string COrdex2Model::GetPrivacyRemoveUrl(std::uint32_t input) const {
    return BuildPrivacyRemoveRequest(ChannelOf(owner_, input));
}

void COrdex2Model::RequestPresets() {
    RequestPresetNames(owner_);
}

std::string COrdex2Model::GetSavePresetRequest(std::uint32_t input, int preset) const {
    return BuildSavePresetRequest(ChannelSelection(owner_, input), preset);
}

std::string COrdex2Model::GetMovePresetRequest(std::uint32_t input, int preset) const {
    return BuildMovePresetRequest(ChannelSelection(owner_, input), preset);
}

std::string COrdex2Model::GetDeletePresetRequest(std::uint32_t input, int preset) const {
    return BuildDeletePresetRequest(ChannelSelection(owner_, input), preset);
}

std::string COrdex2Model::GetAreaZoomRequest(std::uint32_t input, const SRect& area) const {
    return BuildAreaZoomRequest(ChannelSelection(owner_, input), area);
}

std::string COrdex2Model::GetPanTiltRequest(std::uint32_t input, int pan, int tilt) const {
    return GetContinuousPanTiltRequest(ChannelSelection(owner_, input), pan, tilt);
}

std::string COrdex2Model::GetPtzStopRequest(std::uint32_t input) const {
    return GetPtzStopRequestFor(ChannelSelection(owner_, input));
}

std::string COrdex2Model::GetZoomRequest(std::uint32_t input, int speed) const {
    return GetContinuousZoomRequest(ChannelSelection(owner_, input), speed);
}

std::string COrdex2Model::GetZoomStopRequest(std::uint32_t input) const {
    return BuildZoomStopRequest(ChannelSelection(owner_, input));
}

std::string COrdex2Model::GetInputCheckUrl() const {
    return CgiQuery(kEventStatusCgi, "eventstatus", "check").Text();
}

std::optional<bool> COrdex2Model::ParseAlarmInputState(const ReplyMap& reply, std::uint32_t alarmInput) const {
    return IsAlarmInputSet(reply, alarmInput);
}

bool COrdex2Model::IsAlarmInputActive(std::string_view reply) const {
    return ListsAlarmInputs(reply);
}

std::optional<SInputStatus> COrdex2Model::ParseStatus(std::string_view text) const {
    return ParseAlarmStatus(text, capabilities_.alarmInputCount);
}

std::string COrdex2Model::GetAlarmOutputRequest(std::uint32_t output, bool on) const {
    return BuildAlarmOutputRequest(output, on);
}

void COrdex2Model::StartEventStream(IEventSink& sink, const ipcam::SDeviceEndpoint& endpoint,
                                    const ipcam::SDeviceCredentials& credentials, ipcam::IChannelObserver& observer,
                                    ipcam::IDelayedExecution& executor) {
    statusStream_ = std::make_unique<CEventNotify>(sink, motion_.Discovered(), capabilities_, endpoint, credentials,
                                                   observer, executor);
}

void COrdex2Model::StopEventStream() {
    statusStream_.reset();
}

void COrdex2Model::SearchRecordings(const ipcam::RetrieveOperationPtr& operation) {
    if (storage_) storage_->Search(operation);
}

void COrdex2Model::DownloadRecordings(const ipcam::RetrieveOperationPtr& operation) {
    if (storage_) storage_->StartDownload(operation);
}

void COrdex2Model::CancelRecordings(bool now) {
    if (storage_) storage_->Cancel(now);
}
