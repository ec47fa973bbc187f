/// The host's motion percentages and the five steps in which a first-generation camera takes them.
#pragma once

#include "models/ModelValues.h"

namespace KORVELPI::ordex1 {

/// An object size, from 0 to 4.
int PercentToIndex(int percent);
/// A sensitivity, from 1 to 5.
int PercentToLevel(int percent);
/// These two give the middle of the step's percentages.
int LevelToPercent(int level, int levelCount);
int ObjectSizeLevelToPercent(int level);

/// Whether the camera would see a difference between the two.
bool IsMotionConfigChanged(const SMotionWindow& a, const SMotionWindow& b);

}  // namespace KORVELPI::ordex1
