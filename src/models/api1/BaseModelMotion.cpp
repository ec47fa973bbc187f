// Motion windows. The camera has up to four areas, but only one sensitivity and one object size for all of them.
#include <fmt/core.h>

#include <algorithm>

#include "common/Scaling.h"
#include "device/records/ReplyFormats.h"
#include "models/IKorvelInput.h"
#include "models/api1/BaseModel.h"
#include "models/api1/MotionLevels.h"
#include "models/api1/Ordex1Cgi.h"

using namespace KORVELPI;
using namespace KORVELPI::ordex1;
using ordex2::kLevelNotGiven;

namespace {

constexpr int kMaxAreas = 4;
/// The values of "mode" with which the camera detects motion.
constexpr int kMotionModes[] = {0, 2, 3};
/// The "object_size" that leaves the size to the other keys.
constexpr int kManualObjectSize = 5;
/// The camera takes no upper bound below this percentage.
constexpr int kSmallestBound = 2;

std::string AreaKey(int index) {
    return fmt::format("area{}", index + 1);
}

// The camera's upper bound and the host's percentage run in opposite directions.

int PercentToBound(int percent) {
    return 100 - std::clamp(percent, kLevelNotGiven, 100 - kSmallestBound);
}

int BoundToPercent(int bound) {
    return bound <= kSmallestBound ? 100 : std::max(100 - bound, 1);
}

int PixelsToPercent(int pixels, IntPair limits) {
    const auto [smallest, largest] = limits;
    const int span = largest - smallest + 1;
    if (span < 1 || pixels < 0) return kLevelNotGiven;
    return 100 - ScaleByRatio(pixels - smallest + 1, 100, span);
}

std::string PercentBounds(std::string_view axis, int percent) {
    return CgiParameter(fmt::format("{}SL", axis), 1) +
           CgiParameter(fmt::format("{}SH", axis), PercentToBound(percent));
}

std::string PixelBounds(std::string_view side, int percent, IntPair limits) {
    const auto [smallest, largest] = limits;
    const int bound = (largest - smallest + 1) * PercentToBound(percent) / 100 + smallest;
    return CgiParameter(fmt::format("min_{}", side), smallest) + CgiParameter(fmt::format("max_{}", side), bound);
}

struct SharedLevels {
    int sensitivity = 0;
    std::optional<int> percentage;
};

/// The most sensitive of the values that the host has changed; of all values when there were no windows.
SharedLevels ChooseLevels(const MotionWindows& current, const MotionWindows& wanted) {
    SharedLevels levels;
    for (const SMotionWindow& window : wanted) {
        const auto before = std::ranges::find(current, window.Roi, &SMotionWindow::Roi);
        const bool known = before != current.end();
        if (current.empty() || (known && before->Sensitivity != window.Sensitivity)) {
            levels.sensitivity = std::max(levels.sensitivity, window.Sensitivity);
        }
        if (window.Threshold == kLevelNotGiven) continue;
        if (current.empty() || (known && before->Threshold != window.Threshold)) {
            levels.percentage = std::min(levels.percentage.value_or(window.Threshold), window.Threshold);
        }
    }
    return levels;
}

}  // namespace

bool CBaseModel::HasMotionDetection(std::uint32_t input) const {
    return input == 0 && motionMode_ && std::ranges::count(kMotionModes, *motionMode_) > 0;
}

void CBaseModel::RequestMotionSettings(std::uint32_t /*input*/) {
    owner_.MakeRequest(CgiQuery(kEventCgi, "motion", "view").Text(),
                       [this](std::string_view text) { return OnMotionViewResponse(text); });
}

bool CBaseModel::OnMotionViewResponse(std::string_view text) {
    ReplyMap view;
    ParseKeyValueResponse(text, GetReplySeparator(), view);
    ApplyMotionView(view);
    return true;
}

void CBaseModel::ApplyMotionView(const ReplyMap& view) {
    IKorvelInput* input = owner_.GetOrCreateInput(0, false);
    if (!input) return;

    motionMode_ = FindNumber(view, "mode").value_or(0);
    if (!HasMotionDetection(0)) {
        input->SetMotionWindows({});
        return;
    }

    const auto level = FindNumber(view, "sens");
    const int sensitivity = level ? LevelToPercent(*level, traits_.sensitivityLevels) : kLevelNotGiven;
    input->SetMotionWindows(ParseAreaList(view, sensitivity, ReadObjectSize(view)));

    // The host counts on detection being switched on, at all hours, and inside the areas.
    std::string corrections;
    if (ValueContains(view, "device", "0")) corrections += CgiParameter("device", 1);
    if (ValueContains(view, "active", "schedule")) corrections += CgiParameter("active", "always");
    corrections += GetMaskModeParam(view);
    if (!corrections.empty()) owner_.MakeAlarmRequest(ApplyRequest(kEventCgi, "motion", corrections));
}

std::string CBaseModel::GetMaskModeParam(const ReplyMap& view) const {
    const bool inverted = traits_.detectMode == EDetectMode::Inverted;
    if (!ValueContains(view, "mask_mode", inverted ? "1" : "0")) return {};
    return CgiParameter("mask_mode", inverted ? "0" : "1");
}

int CBaseModel::ReadObjectSize(const ReplyMap& view) {
    if (const auto level = FindNumber(view, "object_size"); level && *level != kManualObjectSize) {
        objectSizeMode_ = EObjectSizeMode::Level;
        return ObjectSizeLevelToPercent(*level);
    }
    if (const auto pixels = FindNumber(view, "max_width")) {
        objectSizeMode_ = EObjectSizeMode::Pixels;
        const SSensorGeometry& geometry = InitGeometry();
        return PixelsToPercent(*pixels, IsRotated() ? geometry.objectHeight : geometry.objectWidth);
    }
    if (const auto bound = FindNumber(view, "HSH")) {
        objectSizeMode_ = EObjectSizeMode::Percent;
        return BoundToPercent(*bound);
    }
    return kLevelNotGiven;
}

std::vector<SRect> CBaseModel::CollectMotionAreas(const ReplyMap& view) const {
    std::vector<SRect> areas;
    for (int index = 0; index < kMaxAreas; ++index) {
        const auto text = FindValue(view, AreaKey(index));
        if (!text) continue;
        if (traits_.motionAreaForm == EAreaForm::TwoCorners) {
            areas.push_back(ParseArea(*text));
        } else if (const auto box = LayoutMotionAreas(*text)) {
            areas.push_back(*box);
        }
    }
    return areas;
}

MotionWindows CBaseModel::ParseAreaList(const ReplyMap& view, int sensitivity, int percentage) {
    MotionWindows windows;
    for (const SRect& area : CollectMotionAreas(view)) {
        windows.push_back({.Roi = static_cast<int>(windows.size()) + 1,
                           .Sensitivity = sensitivity,
                           .Threshold = percentage,
                           .Rect = ScaleAreaToGrid(area, owner_.GetFlipMode(), IsRotated())});
    }
    return windows;
}

std::string CBaseModel::GetMotionClearUrl(std::uint32_t /*input*/) const {
    return ApplyRequest(kEventCgi, "motion", CgiParameter("delete_area", "all"));
}

std::string CBaseModel::GetMotionSetRequest(std::uint32_t /*input*/, const MotionWindows& current,
                                            const MotionWindows& wanted) {
    if (wanted.empty()) return {};

    CgiQuery query(kEventCgi, "motion", "apply");
    for (const SMotionWindow& window : wanted) {
        query.Append(FormatMotionArea(window.Roi - 1, MapAreaToSensor(window.Rect, owner_.GetFlipMode(), IsRotated())));
    }
    const SharedLevels levels = ChooseLevels(current, wanted);
    if (levels.sensitivity != 0) query.Add("sens", PercentToLevel(levels.sensitivity));
    if (levels.percentage) query.Append(GetObjectSizeParam(*levels.percentage));
    return query.Text();
}

std::string CBaseModel::FormatMotionArea(int index, const SRect& area) const {
    return CgiParameter(AreaKey(index), FormatArea(area, traits_.motionAreaForm));
}

std::string CBaseModel::GetObjectSizeParam(int percent) const {
    const EObjectSizeForm form = traits_.objectSizeForm;
    const auto pixelBounds = [&](bool rotated) {
        return PixelBounds("width", percent, rotated ? geometry_.objectHeight : geometry_.objectWidth) +
               PixelBounds("height", percent, rotated ? geometry_.objectWidth : geometry_.objectHeight);
    };

    if (form == EObjectSizeForm::UprightPixels) return pixelBounds(false);
    if (form == EObjectSizeForm::Level || objectSizeMode_ == EObjectSizeMode::Level) {
        return CgiParameter("object_size", PercentToIndex(percent));
    }
    const bool asPercent = objectSizeMode_ == EObjectSizeMode::Percent;
    if (form == EObjectSizeForm::LevelOrPercent) {
        return asPercent ? PercentBounds("H", percent) + PercentBounds("V", percent) : std::string();
    }
    return asPercent ? PercentBounds("V", percent) + PercentBounds("H", percent) : pixelBounds(IsRotated());
}
