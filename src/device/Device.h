#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/profiles/StreamCapabilities.h"
#include "device/AlarmIo.h"
#include "device/BackfillLink.h"
#include "device/DeviceAnalytics.h"
#include "device/DevicePtz.h"
#include "device/Input.h"
#include "device/TimeSync.h"
#include "device/records/DeviceCapabilities.h"
#include "ipcam/http/ChannelObserver.h"
#include "ipcam/http/DelayedExecutor.h"
#include "ipcam/http/DeviceCredentials.h"
#include "ipcam/http/ProtocolDiscovery.h"
#include "models/IKorvelDevice.h"
#include "plugin/host/ipDevice.h"

namespace KORVELPI {
class EventLink;
}

/// One camera, or one bank of an encoder's channels. The manager owns it; it owns its inputs, its model and its HTTP
/// session. Enabled, it goes from discovery through the model's requests to being connected, and starts over when a
/// setting changes or a stream gives up. Read thread only.
///
/// The operations are spread by job: Device.cpp (inputs and the pass), DeviceConnection.cpp, DeviceConfiguration.cpp
/// (what the host sends), DeviceStatus.cpp (what it is told) and DeviceReplies.cpp (what the camera says).
class CDevice final : public IKorvelDevice, public ipDevice {
public:
    /// `engine` may be null; otherwise it must outlive the device.
    CDevice(std::uint32_t number, ipcam::IRimVaultEventSink* engine);
    ~CDevice() override;
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // ipDevice
    void FillFdSets(KORVELPI::DescriptorSet& descriptors) override;
    bool ProcessFdSets(const KORVELPI::DescriptorSet& descriptors) override;
    void OnTimer(KORVELPI::WallTime now) override;
    TiXmlElement* WriteStatusXml(TiXmlElement& devices) override;
    void OnStatusSent(TiXmlElement& element) override { credentials_.WriteSavedXml(element); }
    bool Configure(const TiXmlElement& element, bool full) override;
    void Command(const TiXmlElement& element) override;
    void OnWrite(KORVELPI::ByteSpan data, std::uint8_t subAddress) override;
    void OnNtpServerChanged() override { timeSync_.UpdateNtpServer(); }
    void CollectAnalytics(KORVELPI::SAnalyticsConfig& config) override { analytics_.Collect(config); }
    void ApplyAnalyticsState(const std::vector<KORVELPI::SAnalyticRule>& rules,
                             const std::shared_ptr<KORVELPI::SAnalyticsIdPool>& pool) override {
        analytics_.Load(rules, pool);
    }
    bool SetRuleOsd(std::uint32_t ruleKey, const std::vector<KORVELPI::SAnalyticOsd>& styles) override {
        return analytics_.SetOsd(ruleKey, styles);
    }
    bool SetRuleEventMeta(std::uint32_t ruleKey, bool enable) override {
        return analytics_.SetEventMeta(ruleKey, enable);
    }
    std::string GetUniqueName() const override { return endpoint_.host; }
    std::uint32_t GetBank() const override { return bank_; }

    // IRimVaultDevice
    std::uint32_t GetNumber() const override { return number_; }
    bool IsDisabled() const override { return !enabled_; }
    void StartRetrieve(const ipcam::RetrieveOperationPtr& operation) override { backfill_.StartRetrieve(operation); }
    void SetBackfillPath(const ipcam::RetrieveOperationPtr& operation) override {
        backfill_.SetBackfillPath(operation);
    }
    void Log(LogLevel level, std::string_view text) override;

    // IKorvelBackfill
    std::optional<std::uint32_t> GetInputOfChannel(std::uint32_t channel) const override;
    bool IsCgiVersionAtLeast() const override;
    std::uint64_t EstimateRecordingBytes(std::uint32_t input, std::chrono::seconds duration) const override {
        return KORVELPI::BackfillLink::EstimateRecordingBytes(FindInput(input), duration);
    }
    std::shared_ptr<ipcam::IDownloadChannel> CreateDownloadChannel(std::uint32_t input) override {
        return backfill_.CreateDownloadChannel(input, FindInput(input));
    }
    void ReleaseDownloadChannel() override { backfill_.ReleaseDownloadChannel(); }

    // IKorvelDevice: requests
    void MakeRequest(std::string request, BodyHandler handler, FailureHandler onFailure = {}) override;
    void MakeRequest(std::string request, MapHandler handler, char format, FailureHandler onFailure = {}) override;
    void MakeRequest(std::string request, ResponseHandler handler) override;
    void MakeAlarmRequest(std::string request) override;
    void MakeProfileRequest(std::string request, char separator, bool notify, ProfileParser parser) override;
    bool IsRequestQueueBusy() const override;
    KORVELPI::CHttpSession* GetSession() override { return session_.get(); }

    // IKorvelDevice: the connection
    const ipcam::SDeviceEndpoint& GetEndpoint() const override { return endpoint_; }
    const ipcam::SDeviceCredentials& GetCredentials() const override { return credentials_; }
    bool IsHttps() const override { return connection_.IsHttps(); }
    std::uint16_t GetRtspPort() const override { return rtspPort_; }
    bool HasTimezoneOption() const override { return endpoint_.options.Get("timezone") == "camera"; }
    bool IsFirstConnect() const override { return !events_; }
    void SetConnectStep(EConnectStep step, std::function<void()> continuation) override;
    void PostRestart() override;
    void ScheduleRestart() override;
    void SetStatusChanged() override { statusChanged_ = true; }
    CBaseModel* GetModel() override { return model_.get(); }
    KORVELPI::IEventSink* GetEventSink() override;
    ipcam::IRimVaultEventSink* GetRimVaultEventSink() override { return backfill_.Engine(); }

    // IKorvelDevice: capabilities, channels and inputs
    KORVELPI::SDeviceCapabilities& GetCapabilities() override { return capabilities_; }
    KORVELPI::SStreamCapabilities& GetStreamCapabilities() override { return streamCapabilities_; }
    std::shared_ptr<KORVELPI::CPtzCapabilities>& GetPtzCapabilities() override { return ptz_; }
    void OnPtzCapabilitiesRead() override;
    int GetChannelCount() const override { return channelCount_; }
    int GetBankChannelCount() const override { return static_cast<int>(videoInputCount_); }
    void SelectBank(int channelCount) override;
    std::string AppendChannelParameter() const override { return BankChannels().query; }
    CInput* GetOrCreateInput(std::uint32_t input, bool create) override;
    KORVELPI::CPtzState& GetInputSettings(std::uint32_t input) override;
    int GetInputRotation(std::uint32_t input) const override;
    FlipMode GetFlipMode() const override { return flipMode_; }
    void SetMirrorMode(FlipMode mode) override { flipMode_ = mode; }
    bool SetInputBacklightMode(EBacklightMode mode, const KORVELPI::ordex2::SChannelEnableLevel& record) override;
    bool SetInputMaskRect(std::uint32_t input, const SMaskRect& rectangle) override;
    bool ImportPreset(const std::vector<KORVELPI::ordex2::SPresetName>& presets) override;
    const KORVELPI::SAnalyticRule* FindAnalyticRule(std::uint32_t input, std::string_view name) const override {
        return analytics_.Find(input, name);
    }

    // IKorvelDevice: audio and alarms
    std::uint32_t GetAudioInputCount() const override { return audioInputCount_; }
    void SetAudioInputCount(std::uint32_t count) override { audioInputCount_ = count; }
    void SetAudioOutputCount(std::uint32_t count) override { audioOutputCount_ = count; }
    void SetAudioOutAvailable(bool available, std::uint32_t input) override;
    void WriteInputsXml(int count) override { alarms_.SetInputCount(count, bank_); }
    void WriteOutputsXml(int count) override { alarms_.SetOutputCount(count, bank_); }

    // IKorvelDevice: reply handlers
    bool ParseCapabilities(const KORVELPI::ReplyMap& reply) override;
    bool ParseImageSettings(const KORVELPI::ReplyMap& reply) override;
    bool ParsePrivacyMasks(const KORVELPI::ReplyMap& reply) override;
    bool ParseRotate(const KORVELPI::ReplyMap& reply) override;
    bool GetNetworkInfo(const KORVELPI::ReplyMap& reply) override;
    bool UpdateAlarmInputStates(const KORVELPI::ReplyMap& reply) override;

    // For its inputs and collaborators
    const InputMap& Inputs() const { return inputs_; }
    /// Null when it is missing.
    CInput* FindInput(std::uint32_t input) const;
    std::optional<KORVELPI::SAlarmInput> FindAlarmInput(std::uint32_t triggerType) const {
        return alarms_.FindInput(triggerType);
    }
    KORVELPI::DeviceAnalytics& Analytics() { return analytics_; }
    KORVELPI::HeldPresets& HeldPtzPresets() { return heldPtzPresets_; }
    /// An input has gained or lost its video.
    void UpdateConnectedState();

private:
    static constexpr std::uint16_t kDefaultRtspPort = 554;

    /// The head of the device's log lines.
    const char* Name() const { return endpoint_.host.c_str(); }
    Channels BankChannels() const;
    void SetOutput(std::uint32_t output, bool level);

    // DeviceConnection.cpp
    void StartDiscovery();
    void OnDiscoveryComplete(const KORVELPI::ConnectInfo& connection, const KORVELPI::DeviceInfo& device);
    void OnDiscoveryFailed(const KORVELPI::ConnectInfo& connection);
    void ReadCgiVersion(const std::string& text);
    void SetModelName(const std::string& name, KORVELPI::EApiGeneration generation);
    void CreateModel(KORVELPI::EApiGeneration generation);
    void Connect();
    void OnModelStarted();
    void OnConnectedState();
    void RunConnectStep(EConnectStep step);
    void Disconnect();
    /// Disconnects, and forgets what the next connection must learn anew.
    void Shutdown();
    void Restart();
    void Enqueue(std::string_view name, std::string request, ResponseHandler completion);
    /// Repeats a view after a failure that may pass: first after `delay`, then ever less often.
    void AskUntilAnswered(const std::string& request, const BodyHandler& handler, std::chrono::seconds delay);
    /// Runs the handler of such a view, whose reply may come when the device has long been connected.
    bool CatchUp(const BodyHandler& handler, std::string_view body);

    // DeviceConfiguration.cpp. True means that something changed.
    bool ApplyConnectionXml(const TiXmlElement& element);
    bool ApplyIdentityXml(const TiXmlElement& element);
    bool ApplyVideoXml(const TiXmlElement& video, bool full);
    bool ApplyAudioXml(const TiXmlElement& audio, bool full);
    bool ApplyEncoderXml(const TiXmlElement& encoder, bool full);
    bool ApplyContextsXml(const TiXmlElement& element, bool full);
    bool ApplyContextXml(const TiXmlElement& context, bool full);
    bool ApplyContextVideoXml(const TiXmlElement& video, std::uint32_t stream, bool named);
    void CommandInputs(const TiXmlElement& parent, std::uint32_t stream);
    /// The input that the element's `Number` names, made when missing; null when there can be none.
    CInput* InputOf(const TiXmlElement& element);
    /// Audio outputs are numbered on from the audio inputs.
    struct AudioAddress {
        CInput* input = nullptr;
        bool isOutput = false;
    };
    AudioAddress AudioOf(const TiXmlElement& element);

    // DeviceStatus.cpp
    void WriteIdentityXml(TiXmlElement& element) const;

    // DeviceReplies.cpp
    void ParseProfileResponse(std::string_view body, char separator, const ProfileParser& parser);
    void ReadAlarmCapabilities(const KORVELPI::ReplyMap& reply);
    bool ReadImageLevels(const KORVELPI::ReplyMap& reply);
    enum class EImageLevel { Brightness, Saturation, Contrast, Gamma };
    /// `value` is in the camera's units. For every input.
    bool SetImageLevel(EImageLevel level, int value);
    bool ReadFlipMode(const KORVELPI::ReplyMap& reply);

    const std::uint32_t number_;

    // The host's settings.
    bool enabled_ = false;
    ipcam::SDeviceEndpoint endpoint_ = ipcam::SDeviceEndpoint::Configured();
    ipcam::SDeviceCredentials credentials_ = ipcam::SDeviceCredentials::EncryptedByHost();
    std::uint32_t bank_ = 0;
    std::string oem_;

    // What the camera has said; until it has, what the host or the saved file said.
    std::string modelName_;
    std::string firmware_;
    std::string serial_;  ///< The MAC address.
    KORVELPI::SDeviceCapabilities capabilities_;
    KORVELPI::SStreamCapabilities streamCapabilities_;
    std::shared_ptr<KORVELPI::CPtzCapabilities> ptz_;
    KORVELPI::HeldPresets heldPtzPresets_;  ///< The host's, until their inputs take part in PTZ.
    std::uint16_t rtspPort_ = kDefaultRtspPort;
    FlipMode flipMode_ = KORVELPI::kFlipNone;
    int channelCount_ = 0;
    std::uint32_t videoInputCount_ = 0;
    std::uint32_t audioInputCount_ = 0;
    std::uint32_t audioOutputCount_ = 0;

    KORVELPI::AlarmIo alarms_;
    KORVELPI::DeviceAnalytics analytics_;
    KORVELPI::BackfillLink backfill_;
    KORVELPI::TimeSync timeSync_;
    InputMap inputs_;
    bool statusChanged_ = false;

    // The connection.
    std::unique_ptr<ipcam::IChannelObserver> statusObserver_;
    ipcam::SDeviceEndpoint connection_;
    std::unique_ptr<CBaseModel> model_;  ///< Stays through a disconnection.
    KORVELPI::EApiGeneration modelGeneration_ = KORVELPI::EApiGeneration::None;
    std::unique_ptr<KORVELPI::CHttpSession> session_;
    std::map<EConnectStep, std::function<void()>> connectSteps_;
    std::unique_ptr<KORVELPI::EventLink> events_;  ///< Exists exactly while the device is connected.
    ipcam::TaskHandle restart_;
    std::vector<ipcam::TaskHandle> repeats_;
    bool catchingUp_ = false;  ///< What a late reply asks for belongs to the connection too.
};
