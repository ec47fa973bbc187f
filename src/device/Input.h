#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteReader.h"
#include "common/Clock.h"
#include "common/DescriptorSet.h"
#include "context/IContextInput.h"
#include "device/ProfileTable.h"

class CDevice;
class CPrimaryContext;
class TiXmlElement;
struct SImageLevels;

namespace ipcam {
struct SDeviceCredentials;
}

/// From 1 to 100; 100 when there is no maximum.
int ImageLevelToPercent(int level, int maximum);

/// One camera head or encoder channel. The device owns it; it owns a context for each of its streams, and decides
/// which of the camera's profiles each one streams (InputProfiles.cpp). Read thread only.
/// Where an operation returns bool, true means that the host's view has changed.
class CInput final : public IContextInput {
public:
    using ContextMap = std::map<std::uint32_t, std::unique_ptr<CContext>>;

    static constexpr std::uint32_t kPrimaryStream = 0;
    /// A host address has four bits for the stream.
    static constexpr std::uint32_t kMaxStreams = 16;

    /// The input has its primary context from the start, and keeps it.
    CInput(CDevice& device, std::uint32_t number);
    ~CInput() override;
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    std::uint32_t GetNumber() const override { return number_; }

    // Contexts

    const ContextMap& Contexts() const { return contexts_; }
    CContext* GetContext(std::uint32_t stream) override;
    CPrimaryContext& GetPrimaryContext() const;
    /// The stream's context, made when it is missing. The number must be below kMaxStreams.
    CContext& CreateContext(std::uint32_t stream);
    /// False for the primary stream, which stays, and for one that is missing.
    bool RemoveContext(std::uint32_t stream);
    void ForEachSecondaryContext(const std::function<void(CContext&)>& visit);
    /// Both are false for a stream that is missing.
    bool IsContextInUse(std::uint32_t stream);
    bool IsContextConnecting(std::uint32_t stream);
    void CloseContext(std::uint32_t stream, bool reset);
    /// Closes every stream, and gives it the device's present address for the next connection.
    void StopContexts();
    /// Holds from each stream's next address on.
    void SetCredentials(const ipcam::SDeviceCredentials& credentials);
    /// Has every stream that should run ask for its address again.
    void RequestStreamUris();

    // The network pass

    void FillFdSets(KORVELPI::DescriptorSet& descriptors, KORVELPI::SteadyTime now);
    bool ProcessFdSets(const KORVELPI::DescriptorSet& descriptors);
    /// Whether any of its streams is.
    bool IsConnected() const { return connected_; }

    // The status (InputXml.cpp). Each appends to the element that it is given; nothing for a missing stream.

    void WriteInputXml(TiXmlElement& video, std::uint32_t stream);
    void WriteAudioInputXml(TiXmlElement& audio, std::uint32_t stream);
    void WriteAudioOutputXml(TiXmlElement& audio, std::uint32_t stream);
    void WriteResolutionsXml(TiXmlElement& codec, std::uint32_t stream);
    void WriteVideoXml(TiXmlElement& encoder, std::uint32_t stream);
    void WriteAudioInChannelXml(TiXmlElement& encoder, std::uint32_t stream);
    void WriteAudioOutChannelXml(TiXmlElement& encoder, std::uint32_t stream);

    // The configuration (InputXml.cpp). All but the last two make a stream that is missing.

    bool ApplyVideoInputXml(const TiXmlElement& input, std::uint32_t stream, bool initial);
    /// `name`, unless empty, is that of the profile which it is to stream.
    bool ApplyStreamSettingsXml(const TiXmlElement& channel, std::uint32_t stream, const std::string& name,
                                bool initial);
    bool ApplyAudioInputEnableXml(const TiXmlElement& channel, std::uint32_t stream, bool initial);
    bool ApplyAudioOutputEnableXml(const TiXmlElement& channel, std::uint32_t stream, bool initial);
    bool ApplyAudioInputXml(const TiXmlElement& input, std::uint32_t stream, bool initial);
    bool ApplyAudioOutputXml(const TiXmlElement& input, std::uint32_t stream, bool initial);

    // From the host

    void Command(const TiXmlElement& element, std::uint32_t stream);
    /// Enabling also marks the stream in use.
    void EnableContext(CContext& context, bool enable);
    /// The host no longer wants the stream; its context stays, ready to be chosen again.
    void DropStream(std::uint32_t stream);
    void SendAudioOut(KORVELPI::ByteSpan audio);
    void ClearAlarmPresets();

    // From the camera

    /// Takes the profiles of the input's own channel and deals them out to its streams.
    void SetProfiles(std::span<const KORVELPI::VideoProfile> profiles, const ipcam::EncodingTable& codecs);
    void OnContextProfileChanged(CContext& context, int codec) override;
    const ipcam::EncodingTable& GetEncodingTable() const override { return encoding_; }
    void SetEventProfile(int number) override { eventProfile_ = number; }
    void SetRecordProfile(int number) override { recordProfile_ = number; }
    int GetRecordProfile() const override { return recordProfile_; }

    /// Names the video and audio input after `base`, unless the video input has a name of its own.
    void SetInputNames(const std::string& base, bool numbered, std::uint32_t audioCount);
    int GetRotation() const override { return rotation_; }
    void SetRotation(int degrees) override { rotation_ = degrees; }
    FlipMode GetMirrorMode() const override;
    bool SetMirrorMode(FlipMode mode) override;
    bool SetBacklightMode(const SBacklightState& state);
    bool SetMaskRect(const SMaskRect& rectangle);
    bool SetMaskRectFromList(std::span<const std::string_view> numbers);
    void SetMotionWindows(const MotionWindows& windows) override;
    void SetAudioOutAvailable(bool available);
    /// Percentages, for every stream.
    bool SetBrightness(int percent);
    bool SetSaturation(int percent);
    bool SetContrast(int percent);
    bool UpdateImageLevels(const KORVELPI::ordex2::SImageEnhancement& values,
                           const KORVELPI::ordex2::SImageEnhancement& maxima) override;
    /// Adopts the camera's names of this input's presets, where the host has given none.
    void ImportPreset(std::span<const KORVELPI::ordex2::SPresetName> presets);

    // Events

    /// Reports motion on every stream.
    void ForEachContextSetFlag(bool motion);
    void UpdateAnalyticMetadata(const std::vector<std::string>& eventNames, KORVELPI::ERuleUpdate update) override;
    /// The key of the input's rule of that name.
    std::optional<std::uint32_t> GetAnalyticRuleValue(std::string_view name) const;

private:
    static constexpr int kNoProfile = -1;

    const std::string& Address() const;
    /// The camera's number of this input, from 0.
    std::uint32_t Channel() const;
    bool SetImageLevel(int SImageLevels::*level, int percent);
    void SetConnected(bool connected);
    void CommandPtz(const TiXmlElement& element, int opcode, int parameter);

    // InputProfiles.cpp
    void SyncProfiles();
    KORVELPI::VideoProfile ChooseProfile(CContext& context, const KORVELPI::ProfileTable::Availability& availability);
    void AddContextWithProfile(std::uint32_t stream, const KORVELPI::VideoProfile& profile);
    void ApplyProfileToContext(CContext& context, const KORVELPI::VideoProfile& profile);
    void SetContextInUse(CContext& context, bool inUse);
    void UpdateSwitchableCodec(const CContext& context);
    std::optional<std::uint32_t> FirstFreeStreamNumber() const;
    CContext* FindExchangePartner(const KORVELPI::VideoProfile& current, int codec) const;

    CDevice& device_;
    const std::uint32_t number_;
    bool connected_ = false;
    int rotation_ = 0;
    int eventProfile_ = kNoProfile;
    int recordProfile_ = kNoProfile;
    ipcam::EncodingTable encoding_;
    KORVELPI::ProfileTable profiles_;
    ContextMap contexts_;
};

/// By input number.
using InputMap = std::map<std::uint32_t, std::unique_ptr<CInput>>;
