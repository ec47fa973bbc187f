// The model's operations: each finds its input's channel and hands the job on.
#include "models/api2/Ordex2Model.h"

#include <fmt/core.h>
#include <tinyxml.h>

#include "analytics/VideoAnalysisRequests.h"
#include "common/Scaling.h"
#include "context/profiles/ProfileParsers.h"
#include "models/api2/Alarms.h"
#include "models/api2/AudioOutput.h"
#include "models/api2/ImageSettings.h"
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
    RequestNetworkView(owner_, "interface",
                       [this, next = std::move(done)] { RequestNetworkView(owner_, "rtsp", next); });
}

void COrdex2Model::RequestRtspInfo() {
    RequestNetworkView(owner_, "rtsp", {});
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
    auto onReply = [this, deliver = std::move(done)](std::string_view body) {
        const auto profiles = ParseVideoProfileList(owner_.IsMultiChannel(), body, kReplySeparator,
                                                    ordex2::MakeProfileParser(owner_, GetDeviceName()));
        return !profiles.empty() && deliver(profiles.front());
    };
    owner_.MakeRequest(BuildProfileView(ChannelOf(owner_, input), profileNumber), std::move(onReply));
}

void COrdex2Model::RequestStreamUri(std::uint32_t input, int profileNumber, PathHandler done) {
    auto onReply = [this, profileNumber, deliver = std::move(done)](std::string_view body) {
        if (const auto path = ParseStreamPath(body)) {
            deliver(*path);
        } else {
            // Without the reply, which may hold a password.
            ipPlugin::Log(LogLevel::Warning, "%s - Unable to read the stream address of profile %d.",
                          GetDeviceName().c_str(), profileNumber);
        }
        return false;
    };
    owner_.MakeRequest(BuildStreamUriView(ChannelSelection(owner_, input), profileNumber), std::move(onReply));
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
                       [this](std::string_view /*body*/) {
                           SetCallState(ECallState::Stopped);
                           return false;
                       });
}

void COrdex2Model::RequestImageSettings(Continuation done, std::uint32_t input) {
    RequestImageViews(ChannelSelection(owner_, input), std::move(done));
}

void COrdex2Model::QueryImageSettings(Continuation done, const Channels& channels) {
    RequestImageViews(channels.query, std::move(done));
}

void COrdex2Model::RequestImageViews(std::string_view selection, Continuation done) {
    owner_.MakeRequest(ViewRequest(kImageCgi, kEnhancementsSubmenu, selection), [this](std::string_view body) {
        const SImageEnhancement maxima{0, GetBrightnessMax(), GetGammaMax(), GetSaturationMax(), GetContrastMax()};
        return ApplyImageEnhancements(owner_, ParseImageEnhancements(body), maxima);
    });
    RequestRotation(selection);

    // Presets and the clock wait on `done`, also on a camera that lacks this view or garbles it.
    const auto finish = [next = std::move(done)](int /*httpStatus*/ = 0) {
        if (next) next();
    };
    const auto onReply = [this, finish](std::string_view body) {
        finish();
        return ApplyBacklight(owner_, ParseChannelEnableLevelList(body), attributes_.backlightMode);
    };
    owner_.MakeRequest(ViewRequest(kImageCgi, kSsdrSubmenu, selection), onReply, finish);
}

void COrdex2Model::RequestFlip(std::uint32_t input) {
    RequestRotation(ChannelSelection(owner_, input));
}

void COrdex2Model::RequestRotation(std::string_view selection) {
    owner_.MakeRequest(ViewRequest(kImageCgi, kFlipSubmenu, selection), [this](std::string_view body) {
        return ApplyFlipRotate(owner_, ParseFlipRotateResponse(body));
    });
}

std::string COrdex2Model::GetImageSetRequest(std::uint32_t input, int brightness, int saturation, int contrast) const {
    SLevelChange levels;
    if (brightness >= 0) levels.brightness = ScaleBrightness(brightness);
    if (contrast >= 0) levels.contrast = ScaleContrast(contrast);
    if (saturation >= 0) levels.saturation = ScaleSaturation(saturation);
    return BuildImageSetRequest(ChannelOf(owner_, input), levels);
}

std::string COrdex2Model::GetFlipSetRequest(std::uint32_t input, FlipMode mode) const {
    return BuildFlipSetRequest(ChannelOf(owner_, input), mode);
}

std::string COrdex2Model::GetRotateSetRequest(std::uint32_t input, int rotation) const {
    return BuildRotateSetRequest(ChannelOf(owner_, input), rotation);
}

std::string COrdex2Model::GetAutoFocusRequest(std::uint32_t input) const {
    return BuildAutoFocusRequest(ChannelOf(owner_, input), attributes_.focusMode);
}

std::string COrdex2Model::GetBacklightRequest(std::uint32_t input, SBacklightState& current,
                                              const SBacklightState& wanted) const {
    current = wanted;
    return BuildBacklightRequest(ChannelOf(owner_, input), wanted);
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
    return BuildPtzStopRequest(ChannelSelection(owner_, input));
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
