#include "models/api1/MotionLevels.h"

#include <algorithm>

#include "common/Scaling.h"

namespace KORVELPI::ordex1 {

namespace {

constexpr int kStepPercent = 20;
constexpr int kLastIndex = 4;
constexpr int kOversizePercent = 3;

}  // namespace

int PercentToIndex(int percent) {
    return (std::clamp(percent, 1, 100) - 1) / kStepPercent;
}

int PercentToLevel(int percent) {
    return PercentToIndex(percent) + 1;
}

int LevelToPercent(int level, int levelCount) {
    if (level < 0) return ordex2::kLevelNotGiven;
    return ScaleByRatio(level, 100, levelCount) - kStepPercent / 2;
}

int ObjectSizeLevelToPercent(int level) {
    if (level < 0) return ordex2::kLevelNotGiven;
    return level > kLastIndex ? kOversizePercent : level * kStepPercent + kStepPercent / 2;
}

bool IsMotionConfigChanged(const SMotionWindow& a, const SMotionWindow& b) {
    return a.Roi != b.Roi || a.Outside != b.Outside || a.Rect != b.Rect ||
           PercentToLevel(a.Sensitivity) != PercentToLevel(b.Sensitivity) ||
           PercentToIndex(a.Threshold) != PercentToIndex(b.Threshold);
}

}  // namespace KORVELPI::ordex1
