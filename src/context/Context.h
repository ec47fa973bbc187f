#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/IContextInput.h"
#include "context/RepeatedRequest.h"
#include "context/profiles/VideoProfile.h"
#include "models/IKorvelDevice.h"
#include "rtsp/OstraRTSPInput.h"

namespace korvelpi {
class AutonomousAudio;
}

/// Percentages; -1 until the camera has reported them.
struct SImageLevels {
    int brightness = -1;
    int saturation = -1;
    int contrast = -1;

    bool operator==(const SImageLevels&) const = default;
};

/// One camera stream as the host sees it: describes the stream in XML, applies the host's choices through the model,
/// and keeps the RTSP session of its current profile open. Its input owns it; the device and the input outlive it and
/// are not called from the destructor. Read thread only.
class CContext : public OstraRTSPInput, public ipcam::IErrorStatus {
public:
    /// Only stream 0 of input 0 starts enabled.
    CContext(IKorvelDevice& device, IContextInput& input, std::uint32_t streamNumber);
    ~CContext() override;

    std::uint32_t GetStreamNumber() const { return StreamKind(); }
    virtual bool IsPrimary() const { return false; }

    // The network pass

    virtual void FillFdSets(KORVELPI::DescriptorSet& descriptors, KORVELPI::SteadyTime now);
    /// True asks for a status delta.
    bool Perform(const KORVELPI::DescriptorSet& descriptors) override;

    // State that the input keeps here

    void SetEnabled(bool enabled);
    /// Enables without telling the host or asking for the address.
    void MarkEnabled();
    /// The host has named the stream, or the input has given it to the host.
    bool IsInUse() const { return inUse_; }
    void SetInUse(bool inUse) { inUse_ = inUse; }
    /// The input has given the stream another profile, which the next status is to show.
    void MarkChanged() { changed_ = true; }
    bool TakeChanged() { return std::exchange(changed_, false); }

    /// The video input's name also begins the stream's log lines.
    const std::string& GetVideoInputName() const { return name_; }
    void SetVideoInputName(std::string name) { name_ = std::move(name); }
    void SetAudioInputName(std::string name) { audioInputName_ = std::move(name); }
    SImageLevels& ImageLevels() { return imageLevels_; }
    std::uint32_t GetPostMotion() const { return postMotion_; }
    void SetPostMotion(std::uint32_t milliseconds) { postMotion_ = milliseconds; }

    // From a profile to an open stream

    /// A new address closes the stream and gives true.
    bool SetAddress(const std::string& address);
    void SetUserName(std::string userName) { userName_ = std::move(userName); }
    void SetPassword(std::string password) { password_ = std::move(password); }

    const KORVELPI::VideoProfile& GetCurrentProfile() const { return currentProfile_; }
    /// With `reconnect` an open stream is closed; RequestStreamUri opens it again.
    virtual void SetProfile(const KORVELPI::VideoProfile& profile, bool reconnect);
    /// Renames the current profile.
    void SetName(std::string name) { currentProfile_.name = std::move(name); }
    /// Does nothing without a model, without a chosen profile, or while disabled.
    void RequestStreamUri();
    /// With `reset` the stream stays closed until its address has been asked for again.
    void Close(bool reset);
    /// Makes the next answer of the model build a new address.
    void ResetStreamAddress() { Uri().host.clear(); }
    /// Takes back the reconnect that Close arms.
    void CancelReconnect() { reconnectPending_ = false; }

    // Events and audio

    void SetMotionState(bool motion);
    void SetVideoLoss(bool loss);
    void SetAudioOutEnabled(bool enabled);
    /// The host's audio for the camera's speaker; dropped when there is no way to send it.
    void SendAudioOut(KORVELPI::ByteSpan audio);
    /// Ends a call that has a session of its own; once the passes stop, nothing else would.
    void EndAudioOut();

    void OnTransportError(int code, const std::string& text) override;
    void OnTransportSelected(std::uint32_t deviceIndex, transport::ETransportKind kind) override;

    // The host's XML. These three append an `Input` to their parent.

    virtual void WriteInputXml(TiXmlElement& video);
    void WriteAudioInputXml(TiXmlElement& audio) const;
    void WriteAudioOutputXml(TiXmlElement& audio);

    // These fill the element that they are given.

    void WriteNameXml(TiXmlElement& context) const;
    virtual void WriteVideoXml(TiXmlElement& channel);
    void WriteAudioInChannelXml(TiXmlElement& channel) const;
    void WriteAudioOutChannelXml(TiXmlElement& channel) const;
    void WriteResolutionsXml(TiXmlElement& codec) const;

    // With `initial` (the saved file, or a new device) values are only stored; otherwise the camera is asked and its
    // replies update them. True asks for a status delta.

    virtual bool ApplyVideoInputXml(const TiXmlElement& input, bool initial);
    bool ApplyAudioInputXml(const TiXmlElement& input, bool initial);
    bool ApplyAudioOutputXml(const TiXmlElement& input, bool initial);
    virtual bool ApplyStreamSettingsXml(const TiXmlElement& channel, bool initial);
    bool ApplyAudioInputEnableXml(const TiXmlElement& channel, bool initial);
    bool ApplyAudioOutputEnableXml(const TiXmlElement& channel, bool initial);

protected:
    /// The model's answer to RequestStreamUri.
    virtual void OpenStream(const std::string& path);
    /// Closes the stream and asks for its address again.
    void Reopen();

    IKorvelDevice& Device() const { return device_; }
    IContextInput& Input() const { return input_; }
    std::uint32_t InputNumber() const { return SubAddress(); }
    /// Null until discovery has chosen one.
    CBaseModel* Model() const { return device_.GetModel(); }
    const std::string& Address() const { return address_; }

private:
    static constexpr std::uint32_t kDefaultMotionMargin = 1000;

    void RepeatOverdueRequests(KORVELPI::SteadyTime now);
    void BuildStreamAddress(const std::string& path);
    void RequestProfile(int profileNumber);
    void RefreshProfiles();
    bool OnProfileReceived(const KORVELPI::VideoProfile& profile);
    void NotifyProfileChange(int codec) { input_.OnContextProfileChanged(*this, codec); }
    void SendMotionState() const;
    korvelpi::AutonomousAudio& GetOrCreateAudioOut();
    void StopCall();

    void WriteStandardsXml(TiXmlElement& codec) const;
    /// Null when the capability table has nothing for that channel of the camera.
    const std::vector<KORVELPI::SResolutionParameters>* GetProfileResolutions(std::uint32_t channel) const;
    /// By ascending area, one for each area, with the highest frame rate among all.
    std::pair<std::vector<KORVELPI::SResolutionParameters>, std::uint16_t> CollectBankResolutions() const;
    void StoreStreamSettings(const TiXmlElement& channel);
    void ChangeStreamSettings(const TiXmlElement& channel, CBaseModel& model);

    IKorvelDevice& device_;
    IContextInput& input_;
    bool inUse_ = false;
    bool changed_ = false;

    KORVELPI::VideoProfile currentProfile_;
    bool frameRateStored_ = false;  ///< The profile's frame rate is the saved one, not the default.
    std::string address_;
    std::string userName_;
    std::string password_;
    KORVELPI::RepeatedRequest addressRequest_;
    KORVELPI::RepeatedRequest profileRequest_;

    SImageLevels imageLevels_;
    std::uint32_t preMotion_ = kDefaultMotionMargin;
    std::uint32_t postMotion_ = kDefaultMotionMargin;
    std::uint32_t motionTransitions_ = 0;
    KORVELPI::SteadyTime nextMotionLog_ = KORVELPI::SteadyTime::min();
    bool videoLoss_ = false;

    std::string audioInputName_;
    std::string audioOutputName_;
    bool disableCameraAudioOut_ = false;  ///< The camera refused the back-channel.
    std::optional<KORVELPI::SteadyTime> lastCallStop_;
    std::unique_ptr<korvelpi::AutonomousAudio> audioOut_;
};
