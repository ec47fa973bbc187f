#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ReplyParsers.h"
#include "models/ModelValues.h"
#include "rimvault/ordex2/IKorvelBackfill.h"

class CBaseModel;
class IKorvelInput;

namespace ipcam {
struct HttpResponseData;
struct SDeviceCredentials;
struct SDeviceEndpoint;
}  // namespace ipcam

namespace KORVELPI {
class CHttpSession;
class CPtzState;
class IEventSink;
struct CPtzCapabilities;
struct SAnalyticRule;
struct SDeviceCapabilities;
struct SStreamCapabilities;
struct VideoProfile;
}  // namespace KORVELPI

/// The points of a connection after which a waiting continuation runs.
enum class EConnectStep { Capabilities, ImageSettings, NetworkInfo };

/// A device as its model and its stream contexts see it. It outlives them, and completes or drops every queued request
/// before it destroys its model. Every call is made on the Read thread.
/// Where an operation or a handler returns bool, true asks for a status delta.
class IKorvelDevice : public KORVELPI::ordex2::IKorvelBackfill {
public:
    using MapHandler = std::function<bool(const KORVELPI::ReplyMap& reply)>;
    using ResponseHandler = std::function<bool(const ipcam::HttpResponseData& response)>;
    using ProfileParser = std::function<KORVELPI::VideoProfile(const KORVELPI::ReplyMap& block)>;

    // Requests are GETs relative to the camera's root. An empty one, or one made without a session, is dropped.
    // The device catches and logs a std::exception that leaves a BodyHandler or a MapHandler.
    // It repeats a view that is made while connecting, without a failure handler, until the camera has answered.

    virtual void MakeRequest(std::string request, BodyHandler handler, FailureHandler onFailure = {}) = 0;
    /// `format` is ':' or '=' for lines with that separator, 'J' for JSON or 'X' for a capability document.
    virtual void MakeRequest(std::string request, MapHandler handler, char format, FailureHandler onFailure = {}) = 0;
    /// The handler gets every outcome unchecked, a cancellation included.
    virtual void MakeRequest(std::string request, ResponseHandler handler) = 0;
    void QueueCommand(std::string url, BodyHandler handler, FailureHandler onFailure) final {
        MakeRequest(std::move(url), std::move(handler), std::move(onFailure));
    }
    /// For a request whose reply does not matter.
    virtual void MakeAlarmRequest(std::string request) = 0;
    /// Hands the profiles of the reply to the inputs; `notify` is the completion's result.
    virtual void MakeProfileRequest(std::string request, char separator, bool notify, ProfileParser parser) = 0;
    virtual bool IsRequestQueueBusy() const = 0;
    /// Null when there is none.
    virtual KORVELPI::CHttpSession* GetSession() = 0;

    // The connection.

    /// The host's "Enabled" is IsDisabled; the name at the head of log lines is the endpoint's host.
    virtual const ipcam::SDeviceEndpoint& GetEndpoint() const = 0;
    virtual const ipcam::SDeviceCredentials& GetCredentials() const = 0;
    /// Discovery reached the camera over HTTPS.
    virtual bool IsHttps() const = 0;
    /// The camera is to keep its own time zone.
    virtual bool HasTimezoneOption() const = 0;
    /// From a start or a disconnection until the connection has been announced.
    virtual bool IsFirstConnect() const = 0;
    /// Replaces the step's continuation. ParseCapabilities, ParseImageSettings and GetNetworkInfo each end by running
    /// theirs.
    virtual void SetConnectStep(EConnectStep step, std::function<void()> continuation) = 0;
    /// Disconnects and discovers again in the next pass, so that the caller is not destroyed under its own call.
    virtual void PostRestart() = 0;
    /// The same after 30 s, for a connection that cannot go on. Disconnecting cancels either.
    virtual void ScheduleRestart() = 0;
    /// Has the device's status sent to the host after this pass.
    virtual void SetStatusChanged() = 0;

    /// Null until discovery has chosen one.
    virtual CBaseModel* GetModel() = 0;
    /// Null while not connected.
    virtual KORVELPI::IEventSink* GetEventSink() = 0;
    /// May be null.
    virtual ipcam::IRimVaultEventSink* GetRimVaultEventSink() = 0;

    // What the camera can do.

    virtual KORVELPI::SDeviceCapabilities& GetCapabilities() = 0;
    virtual KORVELPI::SStreamCapabilities& GetStreamCapabilities() = 0;
    /// Empty until the camera or the host describes PTZ.
    virtual std::shared_ptr<KORVELPI::CPtzCapabilities>& GetPtzCapabilities() = 0;
    /// A capability reply has given the record to the inputs that move. What the host said of their PTZ before they
    /// could take it applies now.
    virtual void OnPtzCapabilitiesRead() = 0;

    // Channels and inputs. Input i of bank b is the camera's channel 4 b + i.

    virtual int GetChannelCount() const = 0;
    bool IsMultiChannel() const { return GetChannelCount() > 1; }
    virtual int GetBankChannelCount() const = 0;
    /// Takes the camera's channel count, makes the bank's inputs, and has the model query image settings and masks.
    virtual void SelectBank(int channelCount) = 0;
    /// The query of the bank's Channels.
    virtual std::string AppendChannelParameter() const = 0;

    /// Null when the input is missing and is not to be, or cannot be, created.
    virtual IKorvelInput* GetOrCreateInput(std::uint32_t input, bool create) = 0;
    /// The state of the input's primary context. Creates the input, whose number must lie within a bank.
    virtual KORVELPI::CPtzState& GetInputSettings(std::uint32_t input) = 0;
    /// In degrees; 0 without the input.
    virtual int GetInputRotation(std::uint32_t input) const = 0;
    /// For the device as a whole.
    virtual FlipMode GetFlipMode() const = 0;
    virtual void SetMirrorMode(FlipMode mode) = 0;
    /// The record's `channel` is the input's number here. True without that input.
    virtual bool SetInputBacklightMode(EBacklightMode mode, const KORVELPI::ordex2::SChannelEnableLevel& record) = 0;
    virtual bool SetInputMaskRect(std::uint32_t input, const SMaskRect& rectangle) = 0;
    /// Each preset's `channel` is its input's number here. Names that an input already has stay.
    virtual bool ImportPreset(const std::vector<KORVELPI::ordex2::SPresetName>& presets) = 0;
    /// Null when the input has no rule of that name.
    virtual const KORVELPI::SAnalyticRule* FindAnalyticRule(std::uint32_t input, std::string_view name) const = 0;

    // Audio and alarms.

    virtual std::uint32_t GetAudioInputCount() const = 0;
    virtual void SetAudioInputCount(std::uint32_t count) = 0;
    virtual void SetAudioOutputCount(std::uint32_t count) = 0;
    virtual void SetAudioOutAvailable(bool available, std::uint32_t input) = 0;
    /// Make the records of the alarm inputs or outputs, and store their count in the capability record.
    virtual void WriteInputsXml(int count) = 0;
    virtual void WriteOutputsXml(int count) = 0;

    // The device's own reply handlers, for the models' requests.

    virtual bool ParseCapabilities(const KORVELPI::ReplyMap& reply) = 0;
    virtual bool ParseImageSettings(const KORVELPI::ReplyMap& reply) = 0;
    virtual bool ParsePrivacyMasks(const KORVELPI::ReplyMap& reply) = 0;
    virtual bool ParseRotate(const KORVELPI::ReplyMap& reply) = 0;
    /// Reads "MAC" and "rtsp_port".
    virtual bool GetNetworkInfo(const KORVELPI::ReplyMap& reply) = 0;
    virtual bool UpdateAlarmInputStates(const KORVELPI::ReplyMap& reply) = 0;
};
