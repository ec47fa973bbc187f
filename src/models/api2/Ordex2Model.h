#pragma once

#include <memory>

#include "ipcam/http/DelayedExecutor.h"
#include "models/api1/BaseModel.h"
#include "models/api2/Attributes.h"
#include "models/api2/MotionSettings.h"

class TiXmlDocument;

namespace KORVELPI::ordex2 {
class AnalyticConfigDiscovery;
class CStorageOrdex2Protocol;
struct SDiscoveredAnalytics;
}  // namespace KORVELPI::ordex2

/// Every camera of the second interface generation. There are no series: each camera states its limits in a
/// capability document. The model runs the connection's chain of requests and hands the other jobs to the files
/// beside it. The device owns it.
class COrdex2Model : public CBaseModel {
public:
    COrdex2Model(KORVELPI::SDeviceCapabilities& capabilities, IKorvelDevice& owner);
    ~COrdex2Model() override;

    // Connecting

    char GetReplySeparator() const override;
    /// `done` runs once the capability document has been applied; the rest of the chain is queued by then.
    void RequestCapabilities(Continuation done) override;
    void RequestNetworkInfo(Continuation done) override;
    void RequestRtspInfo() override;
    std::string GetDateViewUrl() const override;
    STimeSync BuildTimeSyncRequest(const ReplyMap& dateView, bool keepTimeZone) const override;
    std::string GetNtpSetUrl(std::string_view server) const override;

    // Profiles and streams

    void RequestProfiles() override;
    void RefreshProfiles(std::uint32_t input) override;
    void RequestProfile(std::uint32_t input, int profileNumber, ProfileHandler done) override;
    void RequestStreamUri(std::uint32_t input, int profileNumber, PathHandler done) override;
    std::string GetProfileSetRequest(const KORVELPI::VideoProfile& current,
                                     const KORVELPI::VideoProfile& wanted) const override;

    // Audio and calls

    void SetAudioOutput(bool enable, std::uint32_t input) override;
    void StopCallRequest() override;

    // The image

    /// In both, `done` runs after the last view, whatever became of it, unless that was cancelled.
    void RequestImageSettings(Continuation done, std::uint32_t input) override;
    void QueryImageSettings(Continuation done, const Channels& channels) override;
    void RequestFlip(std::uint32_t input) override;
    void RequestRotation(std::string_view selection) override;
    std::string GetImageSetRequest(std::uint32_t input, int brightness, int saturation, int contrast) const override;
    std::string GetFlipSetRequest(std::uint32_t input, FlipMode mode) const override;
    std::string GetRotateSetRequest(std::uint32_t input, int rotation) const override;
    std::string GetAutoFocusRequest(std::uint32_t input) const override;
    std::string GetBacklightRequest(std::uint32_t input, SBacklightState& current,
                                    const SBacklightState& wanted) const override;
    EBacklightMode GetBacklightMode() const override { return attributes_.backlightMode; }
    KORVELPI::IntPair GetSsdrLevelRange() const override { return attributes_.ssdrLevelRange; }

    // Coordinates. A mask is brought into the host's frame as it is read, so nothing is left to undo.

    void UnscaleRectForRotation(SRect& /*rect*/, int /*rotation*/) const override {}
    void MirrorRect(SRect& /*rect*/, FlipMode /*flip*/) const override {}

    // Motion windows

    bool HasMotionDetection(std::uint32_t input) const override { return motion_.HasMotionDetection(input); }
    bool LacksMotionWindows() const override { return !motion_.HasWindowOptions(); }
    bool HasMotionPercentageOption() const override { return motion_.HasPercentageOption(); }
    void RequestMotionSettings(std::uint32_t input) override { motion_.Request(input); }
    std::string GetMotionClearUrl(std::uint32_t input) const override { return motion_.GetClearRequest(input); }
    std::string GetMotionSetRequest(std::uint32_t input, const MotionWindows& current,
                                    const MotionWindows& wanted) override {
        return motion_.GetSetRequest(input, current, wanted);
    }
    std::string FormatMotionArea(int index, const SRect& area) const override;
    std::string GetObjectSizeParam(int percent) const override;

    // Privacy masks

    bool RequestPrivacyMasks(std::uint32_t input) override;
    bool QueryPrivacyMasks(std::string_view selection) override;
    std::string GetPrivacyAddRequest(std::uint32_t input, int left, int top, int width, int height,
                                     FlipMode flip) override;
    std::string GetPrivacyRemoveUrl(std::uint32_t input) const override;

    // Pan, tilt and zoom

    void RequestPresets() override;
    std::string GetSavePresetRequest(std::uint32_t input, int preset) const override;
    std::string GetMovePresetRequest(std::uint32_t input, int preset) const override;
    std::string GetDeletePresetRequest(std::uint32_t input, int preset) const override;
    std::string GetAreaZoomRequest(std::uint32_t input, const SRect& area) const override;

    // Alarms and events

    std::string GetInputCheckUrl() const override;
    std::optional<bool> ParseAlarmInputState(const ReplyMap& reply, std::uint32_t alarmInput) const override;
    bool IsAlarmInputActive(std::string_view reply) const override;
    std::optional<SInputStatus> ParseStatus(std::string_view text) const override;
    std::string GetAlarmOutputRequest(std::uint32_t output, bool on) const override;
    void StartEventStream(KORVELPI::IEventSink& sink, const ipcam::SDeviceEndpoint& endpoint,
                          const ipcam::SDeviceCredentials& credentials, ipcam::IChannelObserver& observer,
                          ipcam::IDelayedExecution& executor) override;
    void StopEventStream() override;

    // Recordings on the camera's own storage. These do nothing before the connection's chain has reached it.

    void SearchRecordings(const ipcam::RetrieveOperationPtr& operation) override;
    void DownloadRecordings(const ipcam::RetrieveOperationPtr& operation) override;
    void CancelRecordings(bool now) override;

protected:
    std::string GetPanTiltRequest(std::uint32_t input, int pan, int tilt) const override;
    std::string GetPtzStopRequest(std::uint32_t input) const override;
    std::string GetZoomRequest(std::uint32_t input, int speed) const override;
    std::string GetZoomStopRequest(std::uint32_t input) const override;

private:
    // The connection's chain, in its order.
    void RequestVideoOutputs();
    bool OnVideoOutputsResponse();
    void RequestAttributes();
    void OnAttributesResponse(std::string_view body);
    void RunCapabilitiesCompletion();
    std::string BuildCodecInfoView() const;
    void RequestCodecInfo();
    /// Throws std::invalid_argument for a refusal.
    void ApplyCodecInfo(std::string_view body);
    void RepeatCodecInfoLater();
    bool OnCodecInfoResponse(std::string_view body);
    void RequestAlarmInputs();
    bool OnAlarmInputsResponse(const ReplyMap& reply);
    void RequestAlarmOutputs();
    bool OnAlarmOutputsResponse(const ReplyMap& reply);
    void CreateStorageProtocol();
    void QueryOpenSdkApps();
    bool OnOpenSdkAppsResponse(const ipcam::HttpResponseData& response);
    /// `appsKnown` is false when the camera left open whether its analytics application runs.
    void StartAnalyticConfigDiscovery(bool appsKnown);
    void OnAnalyticConfigDiscovered(KORVELPI::ordex2::SDiscoveredAnalytics result);

    bool OnNetworkInterfaceResponse(const ReplyMap& reply);
    bool OnRtspInfoResponse(const ReplyMap& reply);
    bool OnProfileResponse(std::string_view body, const ProfileHandler& done);
    bool OnStreamUriResponse(std::string_view body, int profileNumber, const PathHandler& done) const;
    bool OnStopCallResponse();

    void RequestImageViews(std::string_view selection, IKorvelDevice::BodyHandler onEnhancements, Continuation done);
    KORVELPI::ordex2::SImageEnhancement GetImageMaxima() const;
    bool OnImageEnhancementsResponse(std::uint32_t input, std::string_view body);
    bool OnImageEnhancementsQueryResponse(std::string_view body);
    bool OnFlipResponse(std::string_view body);
    bool OnSsdrResponse(std::string_view body);

    Continuation capabilitiesDone_;
    Continuation networkInfoDone_;
    KORVELPI::ordex2::SModelAttributes attributes_;
    KORVELPI::ordex2::CMotionSettings motion_;
    std::unique_ptr<TiXmlDocument> attributesDocument_;  ///< Held until the analytics discovery has read it.
    std::shared_ptr<KORVELPI::ordex2::AnalyticConfigDiscovery> discovery_;
    ipcam::TaskHandle codecInfoRetry_;
    std::unique_ptr<KORVELPI::ordex2::CEventNotify> statusStream_;
    std::unique_ptr<KORVELPI::ordex2::CStorageOrdex2Protocol> storage_;
};
