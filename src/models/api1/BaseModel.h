#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ReplyParsers.h"
#include "models/IKorvelDevice.h"
#include "models/ModelValues.h"
#include "models/api1/ModelTraits.h"
#include "models/api1/SensorGeometry.h"

namespace ipcam {
class IChannelObserver;
class IDelayedExecution;
}  // namespace ipcam

namespace KORVELPI {
namespace ordex1 {
class CEventNotify;
}
namespace ordex2 {
class CEventNotify;
}
}  // namespace KORVELPI

struct STimeSync {
    std::string request;                   ///< Empty when the camera's date settings need no correction.
    std::optional<std::string> ntpServer;  ///< The camera's first, when the view names any.
};

struct SPrivacyView {
    std::string request;  ///< Switches masking on; empty when it is on.
    std::string area;     ///< "left,top,right,bottom"; empty without a mask.
};

struct SPtzMove {
    std::vector<std::string> requests;  ///< To be sent in this order.
    bool moving = false;                ///< The camera is in motion afterwards.
};

/// One part of an alarm-input status stream.
struct SInputStatus {
    std::size_t used = 0;  ///< Bytes of the text.
    std::map<int, bool> states;
};

/// A camera model: knows the limits of its series, writes the camera's requests and reads its replies. This class
/// speaks Ordex 1; the series vary it and COrdex2Model replaces most of it. The device owns its model.
///
/// A Request or Query operation sends through the device. A Get...Request or Get...Url operation returns the text for
/// its caller to send, empty when there is nothing to send. `input` counts from 0 within the device's bank.
class CBaseModel {
public:
    using Continuation = std::function<void()>;
    /// True asks for a status delta.
    using ProfileHandler = std::function<bool(const KORVELPI::VideoProfile&)>;
    using PathHandler = std::function<void(const std::string& path)>;
    using ReplyMap = KORVELPI::ReplyMap;

    CBaseModel(KORVELPI::SDeviceCapabilities& capabilities, IKorvelDevice& owner, const SModelTraits& traits = {});
    CBaseModel(const CBaseModel&) = delete;
    CBaseModel& operator=(const CBaseModel&) = delete;
    virtual ~CBaseModel();

    const std::string& GetModelName() const { return modelName_; }
    void SetModelName(std::string name) { modelName_ = std::move(name); }
    /// The head of the model's log lines: the camera's address.
    const std::string& GetDeviceName() const { return deviceName_; }
    void SetDeviceName(std::string name) { deviceName_ = std::move(name); }

    // Connecting

    virtual char GetReplySeparator() const { return ':'; }
    /// Starts the connection's chain of requests.
    virtual void RequestCapabilities(Continuation done);
    virtual void RequestNetworkInfo(Continuation done);
    virtual void RequestRtspInfo() {}
    virtual std::string GetDateViewUrl() const;
    virtual STimeSync BuildTimeSyncRequest(const ReplyMap& dateView, bool keepTimeZone) const;
    virtual std::string GetNtpSetUrl(std::string_view server) const;

    // Profiles and streams

    virtual void RequestProfiles();
    virtual void RefreshProfiles(std::uint32_t input);
    /// The handler does not run when the request fails or the reply holds no profile.
    virtual void RequestProfile(std::uint32_t input, int profileNumber, ProfileHandler done);
    /// The handler may run before this returns, later, or (on failure) never.
    virtual void RequestStreamUri(std::uint32_t input, int profileNumber, PathHandler done);
    virtual std::string GetProfileSetRequest(const KORVELPI::VideoProfile& current,
                                             const KORVELPI::VideoProfile& wanted) const;
    std::string GetSupportedCodecs() const { return "MJPEG,MPEG4,H.264"; }

    // Audio and calls

    int GetAudioSampleRate() const { return traits_.audioSampleRate; }
    int GetAudioBufferSamples() const { return traits_.audioBufferSamples; }
    virtual void SetAudioOutput(bool /*enable*/, std::uint32_t /*input*/) {}
    virtual void StopCallRequest() {}
    ECallState GetCallState() const { return callState_; }
    void SetCallState(ECallState state) { callState_ = state; }

    // The image

    virtual void RequestImageSettings(Continuation done, std::uint32_t input);
    virtual void QueryImageSettings(Continuation done, const Channels& channels);
    virtual void RequestFlip(std::uint32_t /*input*/) {}
    /// `selection` is the query of a Channels.
    virtual void RequestRotation(std::string_view /*selection*/) {}
    /// Percentages; a negative one is left out. Ordex 1 has no contrast and sets its gamma instead.
    virtual std::string GetImageSetRequest(std::uint32_t input, int brightness, int saturation, int contrast) const;
    virtual std::string GetFlipSetRequest(std::uint32_t input, FlipMode mode) const;
    virtual std::string GetRotateSetRequest(std::uint32_t input, int rotation) const;
    virtual std::string GetAutoFocusRequest(std::uint32_t input) const;
    /// Also brings `current` to what the request sets.
    virtual std::string GetBacklightRequest(std::uint32_t input, SBacklightState& current,
                                            const SBacklightState& wanted) const;
    virtual EBacklightMode GetBacklightMode() const { return traits_.backlightMode; }
    /// Minimum and maximum, for EBacklightMode::SsdrRanged.
    virtual KORVELPI::IntPair GetSsdrLevelRange() const { return {0, 0}; }

    bool SupportsFocus() const;
    bool SupportsRotation() const;
    /// "0,90,270"
    std::string GetRotationSteps() const;
    void SetRotationSteps(std::string_view list);

    int GetBrightnessMax() const { return traits_.brightnessMax; }
    int GetGammaMax() const { return traits_.gammaMax; }
    int GetContrastMax() const { return traits_.contrastMax; }
    int GetSaturationMax() const { return traits_.saturationMax; }
    /// A percentage as a level from 1 to the maximum.
    int ScaleBrightness(int percent) const;
    int ScaleGamma(int percent) const;
    int ScaleContrast(int percent) const;
    int ScaleSaturation(int percent) const;

    // Coordinates. A rotation is in degrees and may be negative.

    /// Works the sensor's geometry out anew from what the device now knows.
    const SSensorGeometry& InitGeometry();
    SRect ScaleAreaToGrid(const SRect& sensor, FlipMode flip, bool rotated);
    SRect MapAreaToSensor(const SRect& grid, FlipMode flip, bool rotated);
    void FlipGridRect(SRect& grid, FlipMode flip) const;
    void RotateAreas(MotionWindows& windows, int rotation, FlipMode flip) const;
    virtual void ScaleRectForRotation(SRect& rect, int rotation) const;
    virtual void UnscaleRectForRotation(SRect& rect, int rotation) const;
    virtual void RotateSensorRect(SRect& rect, int rotation) const;
    virtual void MirrorRect(SRect& rect, FlipMode flip) const;

    // Motion windows

    virtual bool HasMotionDetection(std::uint32_t input) const;
    /// The host is offered include windows only, without options.
    virtual bool LacksMotionWindows() const { return true; }
    virtual bool HasMotionPercentageOption() const { return true; }
    int GetMotionWindowCount() const { return traits_.motionWindowCount; }
    void SetMotionWindowCount(int count) { traits_.motionWindowCount = count; }
    virtual void RequestMotionSettings(std::uint32_t input);
    virtual std::string GetMotionClearUrl(std::uint32_t input) const;
    virtual std::string GetMotionSetRequest(std::uint32_t input, const MotionWindows& current,
                                            const MotionWindows& wanted);
    /// `index` counts from 0.
    virtual std::string FormatMotionArea(int index, const SRect& area) const;
    virtual std::string GetObjectSizeParam(int percent) const;

    // Privacy masks

    /// These two return whether the camera has masks.
    virtual bool RequestPrivacyMasks(std::uint32_t input);
    virtual bool QueryPrivacyMasks(std::string_view selection);
    virtual std::string GetPrivacyAddRequest(std::uint32_t input, int left, int top, int width, int height,
                                             FlipMode flip);
    virtual std::string GetPrivacyRemoveUrl(std::uint32_t input) const;
    SPrivacyView ParsePrivacyView(const ReplyMap& reply) const;

    // Pan, tilt and zoom

    /// The requests that bring the camera to the requested speeds, which thereby become the current ones.
    virtual SPtzMove GetPtzMoveRequest(KORVELPI::CPtzState& state) const;
    virtual void RequestPresets() {}
    virtual std::string GetSavePresetRequest(std::uint32_t input, int preset) const;
    virtual std::string GetMovePresetRequest(std::uint32_t input, int preset) const;
    virtual std::string GetDeletePresetRequest(std::uint32_t input, int preset) const;
    virtual std::string GetAreaZoomRequest(std::uint32_t /*input*/, const SRect& /*area*/) const { return {}; }

    // Alarms and events. `alarmInput` and `output` count from 0.

    virtual std::string GetInputCheckUrl() const;
    /// Nothing when the check reply does not name the input.
    virtual std::optional<bool> ParseAlarmInputState(const ReplyMap& reply, std::uint32_t alarmInput) const;
    virtual bool IsAlarmInputActive(std::string_view reply) const;
    /// Nothing until the text holds a whole part.
    virtual std::optional<SInputStatus> ParseStatus(std::string_view text) const;
    virtual std::string GetAlarmOutputRequest(std::uint32_t output, bool on) const;

    /// One bit for each of `count` alarm inputs. Every connection gives the count again, so the bits are sized to it,
    /// not added to.
    void AddMotionCells(int count);
    bool TestMotionCell(std::size_t index) const;
    void SetMotionCell(std::size_t index, bool value);
    std::size_t GetMotionCellCount() const { return motionCells_.size(); }

    /// Replaces the streams that are open. The sink and the observer must live until StopEventStream or the model's
    /// end.
    virtual void StartEventStream(KORVELPI::IEventSink& sink, const ipcam::SDeviceEndpoint& endpoint,
                                  const ipcam::SDeviceCredentials& credentials, ipcam::IChannelObserver& observer,
                                  ipcam::IDelayedExecution& executor);
    virtual void StopEventStream();

    // Recordings on the camera's own storage

    virtual void SearchRecordings(const ipcam::RetrieveOperationPtr& /*operation*/) {}
    virtual void DownloadRecordings(const ipcam::RetrieveOperationPtr& /*operation*/) {}
    virtual void CancelRecordings(bool /*now*/) {}

protected:
    /// The steps of GetPtzMoveRequest, with speeds on the camera's scales.
    virtual std::string GetPanTiltRequest(std::uint32_t input, int pan, int tilt) const;
    virtual std::string GetPtzStopRequest(std::uint32_t input) const;
    virtual std::string GetZoomRequest(std::uint32_t input, int speed) const;
    virtual std::string GetZoomStopRequest(std::uint32_t input) const;

    /// The rate-control part of a profile update.
    virtual std::string GetBitrateParam(const KORVELPI::VideoProfile& profile) const;
    /// That part where the camera takes bit rates; `controlKey` names the switch between constant and variable.
    std::string GetTargetBitrateParam(const KORVELPI::VideoProfile& profile, std::string_view controlKey) const;

    /// The failure handler of a request without which the connection is of no use: the device starts over, unless
    /// the camera refused the login.
    IKorvelDevice::FailureHandler RestartOnFailure();
    /// Sends a request whose reply goes to one of the device's own handlers.
    void RequestForDevice(std::string request, bool (IKorvelDevice::*handler)(const ReplyMap&), char separator,
                          IKorvelDevice::FailureHandler onFailure = {});

    const SSensorGeometry& Geometry() const { return geometry_; }

    KORVELPI::SDeviceCapabilities& capabilities_;
    IKorvelDevice& owner_;
    SModelTraits traits_;

private:
    /// Which of its three forms the motion view gave the object size in.
    enum class EObjectSizeMode { Level, Percent, Pixels };

    bool OnCapabilitiesResponse(std::string_view text);
    bool OnProfilesResponse(std::string_view text, const ProfileHandler& done) const;
    IKorvelDevice::ProfileParser MakeProfileParser() const;
    std::string GetResolutionParam(const KORVELPI::VideoProfile& profile) const;

    bool OnMotionViewResponse(std::string_view text);
    void ApplyMotionView(const ReplyMap& view);
    int ReadObjectSize(const ReplyMap& view);
    std::string GetMaskModeParam(const ReplyMap& view) const;
    std::vector<SRect> CollectMotionAreas(const ReplyMap& view) const;
    MotionWindows ParseAreaList(const ReplyMap& view, int sensitivity, int percentage);
    std::string FormatAreaPosition(const SRect& area) const;
    bool IsRotated() const { return owner_.GetInputRotation(0) != 0; }

    std::string modelName_;
    std::string deviceName_;
    SSensorGeometry geometry_;
    ECallState callState_ = ECallState::Idle;
    std::optional<int> motionMode_;  ///< The motion view's "mode", once it has been read.
    EObjectSizeMode objectSizeMode_ = EObjectSizeMode::Level;
    std::vector<bool> motionCells_;
    std::unique_ptr<KORVELPI::ordex1::CEventNotify> eventStream_;
    std::unique_ptr<KORVELPI::ordex2::CEventNotify> analyticsStream_;
};
