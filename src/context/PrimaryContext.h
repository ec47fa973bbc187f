#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "analytics/metadata/OnvifMetadataStream.h"
#include "context/Context.h"
#include "models/ModelValues.h"
#include "models/PtzState.h"

/// The host's PTZ opcodes that the plug-in knows.
enum class EPtzOpcode : int {
    ZoomIn = 17,
    ZoomOut = 18,
    ZoomStop = 31,
    PanStop = 32,
    PanLeft = 33,
    PanRight = 34,
    TiltDown = 52,
    TiltUp = 53,
    TiltStop = 54,
    SavePreset = 58,
    DeletePreset = 59,
    GotoPreset = 60,
};

/// A preset that an alarm of the host holds the camera at.
struct SAlarmPreset {
    std::optional<std::int64_t> expiry;  ///< Unix seconds; none while the alarm lasts.
    int preset = 0;
};

/// Stream 0 of an input, which also stands for the input as a whole: picture settings, motion windows, PTZ and
/// object metadata.
class CPrimaryContext final : public CContext {
public:
    static constexpr FlipMode kMirrorModeUnknown = 0xFFFF;

    CPrimaryContext(IKorvelDevice& device, IContextInput& input);

    bool IsPrimary() const override { return true; }
    /// Also sends the PTZ request that is due, when the device's queue is idle.
    void FillFdSets(KORVELPI::DescriptorSet& descriptors, KORVELPI::SteadyTime now) override;
    void SetProfile(const KORVELPI::VideoProfile& profile, bool reconnect) override;

    void WriteInputXml(TiXmlElement& video) override;
    void WriteVideoXml(TiXmlElement& channel) override;
    bool ApplyVideoInputXml(const TiXmlElement& input, bool initial) override;
    bool ApplyStreamSettingsXml(const TiXmlElement& channel, bool initial) override;

    // What the camera reports. True means that the value has changed.

    const SMaskRect& GetMaskRect() const { return maskRect_; }
    bool SetMaskRect(const SMaskRect& rect) { return std::exchange(maskRect_, rect) != rect; }
    /// Left, top, right and bottom in decimal. An empty list means no mask; one with fewer than four is ignored.
    bool SetMaskRectFromList(std::span<const std::string_view> numbers);
    const MotionWindows& GetMotionWindows() const { return motionWindows_; }
    void SetMotionWindows(const MotionWindows& windows) { motionWindows_ = windows; }
    FlipMode GetMirrorMode() const { return mirrorMode_; }
    bool SetMirrorMode(FlipMode mode) { return std::exchange(mirrorMode_, mode) != mode; }
    bool SetBacklight(const SBacklightState& state) { return std::exchange(backlight_, state) != state; }

    // The host's commands

    KORVELPI::CPtzState& PtzState() { return ptzState_; }
    const KORVELPI::CPtzState& PtzState() const { return ptzState_; }
    /// A move only sets the requested speed; FillFdSets sends it. Unknown opcodes do nothing.
    void OnPtzCommand(EPtzOpcode code, int value);
    /// Makes the tour wait.
    void NotePtzCommand(EPtzOpcode code, int value);
    void SavePreset(int preset);
    void DeletePreset(int preset);
    void GotoPreset(int preset);
    /// The area is on the host's grid.
    void AreaZoom(const SRect& area);
    void AutoFocus();

    /// `key` is the host's action; the lowest holds the camera.
    void SetAlarmPreset(std::uint32_t key, const SAlarmPreset& preset) { alarmPresets_[key] = preset; }
    void ClearAlarmPresets() { alarmPresets_.clear(); }
    /// Whether some stream of the input is connected; the tour moves only then.
    void SetInputConnected(bool connected) { inputConnected_ = connected; }

protected:
    void OpenStream(const std::string& path) override;
    void OnMetadata(KORVELPI::ByteSpan data, KORVELPI::WallTime time) override;

private:
    static constexpr int kNoPreset = -1;

    void OnAnalyticMetadata(std::string_view document);

    void SendDuePtzRequest(KORVELPI::SteadyTime now);
    void SendPtzMove(CBaseModel& model);
    void GotoAlarmPreset(CBaseModel& model, KORVELPI::SteadyTime now);
    void StepTour(CBaseModel& model, KORVELPI::SteadyTime now);
    void ExpireAlarmPresets();
    /// Logs when there is none.
    CBaseModel* ModelForPreset() const;

    bool HasMask() const { return maskRect_ != SMaskRect{}; }
    void WriteMaskXml(TiXmlElement& input, const CBaseModel& model) const;
    void ApplyMaskXml(const TiXmlElement& input, CBaseModel& model);
    /// These four return whether there is a change to read back from the camera.
    bool ApplyImageLevelsXml(const TiXmlElement& input, bool initial);
    bool ApplyMirrorXml(const TiXmlElement& mirror, CBaseModel& model, bool initial);
    bool ApplyRotationXml(const TiXmlElement& rotation, CBaseModel& model, bool initial);
    bool ApplyBacklightXml(const TiXmlElement& wdr, CBaseModel& model, bool initial);
    /// Reads back everything that turns with the picture.
    void RequestOrientedSettings(CBaseModel& model);

    SMaskRect maskRect_;
    MotionWindows motionWindows_;
    SBacklightState backlight_;
    FlipMode mirrorMode_ = kMirrorModeUnknown;

    KORVELPI::CPtzState ptzState_;
    std::map<std::uint32_t, SAlarmPreset> alarmPresets_;
    std::optional<KORVELPI::SteadyTime> lastPtzCommand_;
    int lastPreset_ = 0;
    bool moving_ = false;
    bool inputConnected_ = false;

    std::optional<KORVELPI::COnvifMetadataStream> analyticMetadata_;
};
