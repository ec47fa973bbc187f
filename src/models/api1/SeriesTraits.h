/// The first generation's series, each by what it has different from the base model.
#pragma once

#include "models/api1/ModelTraits.h"

namespace series {

inline constexpr SModelTraits kAlpha{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .sensor = ESensorKind::Vga,
    .objectSizeForm = EObjectSizeForm::Level,
    .detectMode = EDetectMode::Inverted,
    .maskAreaForm = EAreaForm::FourCorners,
};
inline constexpr SModelTraits kBeta{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .sensor = ESensorKind::Analogue,
    .objectSizeForm = EObjectSizeForm::Level,
    .maskAreaForm = EAreaForm::FourCorners,
};
inline constexpr SModelTraits kGamma{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .sensor = ESensorKind::Analogue,
    .brightnessMax = 65,
    .backlightMode = EBacklightMode::Ssdr3,
    .objectSizeForm = EObjectSizeForm::Level,
    .maskAreaForm = EAreaForm::FourCorners,
};
inline constexpr SModelTraits kDelta{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .sensor = ESensorKind::AnalogueBanded,
    .motionWindowCount = 1,
    .flipsMotionAreas = false,
    .mirrorsMask = false,
};
inline constexpr SModelTraits kEpsilon{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .brightnessMax = 50,
    .backlightMode = EBacklightMode::None,
    .objectSizeForm = EObjectSizeForm::LevelOrPercent,
    .detectMode = EDetectMode::Inverted,
};
inline constexpr SModelTraits kZeta{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .motionAreaForm = EAreaForm::FourCorners,
    .maskAreaForm = EAreaForm::FourCorners,
};
inline constexpr SModelTraits kEta{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .objectSizeForm = EObjectSizeForm::LevelOrPercent,
};
inline constexpr SModelTraits kTheta{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .objectSizeForm = EObjectSizeForm::LevelOrPercent,
    .flipsMotionAreas = false,
    .mirrorsMask = false,
};
inline constexpr SModelTraits kThetaZ{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .objectSizeForm = EObjectSizeForm::LevelOrPercent,
    .mirrorsMask = false,
};
inline constexpr SModelTraits kIota{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .flipsMotionAreas = false,
    .mirrorsMask = false,
};
inline constexpr SModelTraits kKappa{.flipsMotionAreas = false};
inline constexpr SModelTraits kLambda{
    .maxWidth = 1280,
    .maxHeight = 1024,
    .motionWindowCount = 1,
    .objectSizeForm = EObjectSizeForm::UprightPixels,
    .flipsMotionAreas = false,
    .mirrorsMask = false,
};
inline constexpr SModelTraits kMu{
    .maxWidth = 1920,
    .maxHeight = 1080,
    .motionAreaForm = EAreaForm::FourCorners,
    .maskAreaForm = EAreaForm::FourCorners,
};
inline constexpr SModelTraits kNu{
    .maxWidth = 1920,
    .maxHeight = 1080,
    .motionWindowCount = 1,
    .flipsMotionAreas = false,
    .mirrorsMask = false,
};
inline constexpr SModelTraits kXi{.maxWidth = 1920, .maxHeight = 1080, .flipsMotionAreas = false};
inline constexpr SModelTraits kOmicron{
    .maxWidth = 1920,
    .maxHeight = 1080,
    .brightnessMax = 50,
    .backlightMode = EBacklightMode::None,
    .detectMode = EDetectMode::Inverted,
};
inline constexpr SModelTraits kRho{.maxWidth = 1920, .maxHeight = 1080, .brightnessMax = 50};
inline constexpr SModelTraits kSigma{
    .maxWidth = 1920,
    .maxHeight = 1080,
    .motionAreaForm = EAreaForm::FourCorners,
    .objectSizeForm = EObjectSizeForm::UprightPixels,
    .maskAreaForm = EAreaForm::FourCorners,
};
inline constexpr SModelTraits kTau{
    .maxWidth = 2048,
    .maxHeight = 1536,
    .motionAreaForm = EAreaForm::FourCorners,
    .maskAreaForm = EAreaForm::FourCorners,
};
inline constexpr SModelTraits kUpsilon{.maxWidth = 1920, .maxHeight = 1080};
inline constexpr SModelTraits kPhi{.maxWidth = 1920, .maxHeight = 1080, .rotationSteps = "0,90,270"};
inline constexpr SModelTraits kLumacorLite{.rotationSteps = "0,90,270"};

}  // namespace series
