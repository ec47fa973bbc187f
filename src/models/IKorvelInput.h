#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analytics/rules/MetadataDefinition.h"
#include "models/ModelValues.h"

/// A video input as the models see it: where they put what the camera reports. The device owns it and may remove it
/// when it selects a bank, so a model looks it up for each reply and keeps no pointer.
/// Where an operation returns bool, true means that the host's view has changed.
class IKorvelInput {
public:
    virtual ~IKorvelInput() = default;

    /// From 0, within the device's bank.
    virtual std::uint32_t GetNumber() const = 0;

    /// In degrees.
    virtual int GetRotation() const = 0;
    virtual void SetRotation(int degrees) = 0;
    virtual FlipMode GetMirrorMode() const = 0;
    virtual bool SetMirrorMode(FlipMode mode) = 0;
    /// Keeps brightness, saturation and contrast as percentages of their maxima.
    virtual bool UpdateImageLevels(const KORVELPI::ordex2::SImageEnhancement& values,
                                   const KORVELPI::ordex2::SImageEnhancement& maxima) = 0;

    virtual void SetMotionWindows(const MotionWindows& windows) = 0;
    /// AddOnly after a discovery that is not complete, or an application status query that was inconclusive.
    virtual void UpdateAnalyticMetadata(const std::vector<std::string>& eventNames, KORVELPI::ERuleUpdate update) = 0;

    /// The numbers of the profiles that the camera keeps for events and for its own recording; -1 until it says.
    virtual void SetEventProfile(int number) = 0;
    virtual void SetRecordProfile(int number) = 0;
    virtual int GetRecordProfile() const = 0;
};
