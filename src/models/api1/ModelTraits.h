#pragma once

#include <cstdint>
#include <string_view>

#include "models/ModelValues.h"

/// Where a series takes the size of its sensor from.
enum class ESensorKind {
    Reported,        ///< The first resolution of the capability reply.
    Analogue,        ///< 704 pixels by the lines of the video standard.
    AnalogueBanded,  ///< The same, less a band of lines in which nothing can be drawn.
    Vga,
};

/// How a rectangle is written: left, top, right and bottom, or each of its four corners.
enum class EAreaForm { TwoCorners, FourCorners };

/// How the smallest moving object is written.
enum class EObjectSizeForm {
    AsReported,      ///< In the mode that the motion view showed.
    LevelOrPercent,  ///< The same without pixel bounds, and with the horizontal percentage first.
    UprightPixels,   ///< Always pixel bounds, whatever the rotation.
    Level,
};

/// Whether "mask_mode" 1 or 0 makes the camera detect motion inside the areas.
enum class EDetectMode { Normal, Inverted };

/// What sets the camera series apart, as far as it is data. The defaults are the base model's.
struct SModelTraits {
    /// The device's largest resolution until the capability reply; 0 leaves it alone.
    std::uint16_t maxWidth = 0;
    std::uint16_t maxHeight = 0;
    ESensorKind sensor = ESensorKind::Reported;

    int brightnessMax = 100;
    int gammaMax = 16;
    int contrastMax = 100;
    int saturationMax = 100;
    EBacklightMode backlightMode = EBacklightMode::Ssdr15;
    std::string_view rotationSteps = {};

    int motionWindowCount = 4;
    int sensitivityLevels = 5;
    EAreaForm motionAreaForm = EAreaForm::TwoCorners;
    EObjectSizeForm objectSizeForm = EObjectSizeForm::AsReported;
    EDetectMode detectMode = EDetectMode::Normal;
    EAreaForm maskAreaForm = EAreaForm::TwoCorners;

    /// False where the camera itself moves its motion areas, or its mask, when the picture is flipped.
    bool flipsMotionAreas = true;
    bool mirrorsMask = true;

    bool zeroBasedAlarmInputs = false;  ///< The first input's key is "IO00" rather than "IO01".
    int audioSampleRate = 8000;
    int audioBufferSamples = 800;
};
