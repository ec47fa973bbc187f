#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "context/profiles/StreamCapabilities.h"
#include "models/ModelValues.h"

class CBaseModel;
class IKorvelDevice;
class IKorvelInput;

namespace KORVELPI::ordex2 {

/// How an input's picture lies against the camera's coordinates.
struct SWindowTransform {
    FlipMode flip = kFlipNone;
    int rotation = 0;
};

/// The motion windows of a device's inputs, which the camera keeps as regions of its video analysis, and what the
/// analytics discovery found. The model owns it.
class CMotionSettings {
public:
    CMotionSettings(const CBaseModel& model, IKorvelDevice& device) : model_(model), device_(device) {}

    /// Replaces what an earlier discovery found, and the windows of every input.
    void SetDiscovered(std::vector<EnabledEventsByChannel> channels);
    const std::vector<EnabledEventsByChannel>& Discovered() const { return discovered_; }

    /// The camera speaks "videoanalysis2", which has excluding windows and levels for each window.
    bool HasWindowOptions() const;
    bool HasPercentageOption() const { return percentageOption_; }
    bool HasMotionDetection(std::uint32_t input) const;

    /// Reads the input's windows from the camera.
    void Request(std::uint32_t input);
    std::string GetClearRequest(std::uint32_t input) const;
    /// Empty until the size of the picture is known.
    std::string GetSetRequest(std::uint32_t input, const MotionWindows& current, const MotionWindows& wanted) const;

    /// From the camera's pixels to the host's grid, and back.
    SRect ScaleMotionWindow(const SViewModeCodecs& view, SRect rect, SWindowTransform transform) const;
    SRect UnscaleMotionWindow(const SViewModeCodecs& view, SRect rect, SWindowTransform transform) const;

private:
    std::string_view Submenu() const { return HasWindowOptions() ? "videoanalysis2" : "videoanalysis"; }
    const SChannelDetection* FindDiscovered(std::uint32_t input) const;
    SWindowTransform GetWindowTransform(const IKorvelInput& input) const;

    bool OnVideoAnalysis2Response(std::string_view body);
    bool OnVideoAnalysisResponse(std::string_view body);
    void ApplyDetection(std::uint32_t key, const SChannelDetection& detection);
    void ApplyMotionWindows(IKorvelInput& input, const SChannelDetection& detection);

    const CBaseModel& model_;
    IKorvelDevice& device_;
    std::vector<EnabledEventsByChannel> discovered_;
    /// By input. A set request repeats the type, or the camera would stop its other analytics.
    std::map<std::uint32_t, std::string> detectionTypes_;
    bool percentageOption_ = true;
};

}  // namespace KORVELPI::ordex2
