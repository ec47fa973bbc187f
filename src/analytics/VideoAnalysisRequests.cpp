#include "analytics/VideoAnalysisRequests.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "common/CgiQuery.h"
#include "common/Scaling.h"

namespace KORVELPI::ordex2 {
namespace {

using ipcam::kGridSize;

constexpr IntPair kPercentRange{1, 100};

/// The two edges of a window along one axis. They stay inside the picture and leave room for each other.
IntPair EdgesToDevice(int low, int high, bool mirrored, std::uint16_t extent) {
    const auto scale = [&](int edge) {
        edge = std::clamp(edge, 0, kGridSize);
        if (mirrored) edge = kGridSize - edge;
        return static_cast<int>(std::lround(static_cast<float>(edge * extent) / kGridSize));
    };
    if (mirrored) std::swap(low, high);
    // For an unknown extent of 0 the bounds wrap, and so do not apply.
    return {std::min<int>(scale(low), static_cast<std::uint16_t>(extent - 2)),
            std::min<int>(std::max(scale(high), 1), static_cast<std::uint16_t>(extent - 1))};
}

CgiQuery StartRequest(const IDeviceConfig& config, std::string_view submenu) {
    const std::string_view type = config.GetDetectionType();
    CgiQuery query("qvx-cgi/eventsources.cgi", submenu, "set");
    query.Add("DetectionType", type.empty() ? kMotionDetection : type);
    return query;
}

void AddCoordinates(CgiQuery& query, const IDeviceConfig& config, std::uint32_t key, int number,
                    const SVaRegion& window) {
    const std::uint32_t input = InputOfKey(key);
    const int mirrorMode = config.GetClientAdjustsCoordinates(input) ? config.GetInputMirrorMode(input) : kFlipNone;
    const auto rectangle = GridRectToDevice(config.GetPictureSize(), window.Rect, mirrorMode,
                                            RotationSwapsAxes(config.GetInputRotation(input)));
    query.Add(fmt::format("ROI.{}.Coordinate", number),
              FormatCoordinateList(rectangle, config.GetCoordinatePointCount()));
}

void AddLevels(CgiQuery& query, const IDeviceConfig& config, int number, const SVaRegion& window) {
    const IntPair range = config.GetSensitivityRange();
    query.Add(fmt::format("ROI.{}.SensitivityLevel", number),
              range == kPercentRange ? window.Sensitivity : ScaleFromPercent(window.Sensitivity, range).first);
    if (config.SupportsThresholdLevel()) query.Add(fmt::format("ROI.{}.ThresholdLevel", number), window.Threshold);
}

/// The one value of a level for all windows: the best of those that the host changed, or of all when there were no
/// windows before. Excluding windows have no levels.
template <typename Better>
std::optional<int> ChangedLevel(std::span<const SVaRegion> current, std::span<const SVaRegion> windows,
                                int SVaRegion::*level, Better better) {
    std::optional<int> best;
    for (const SVaRegion& window : windows) {
        const int value = window.*level;
        const auto before = std::ranges::find(current, window.Roi, &SVaRegion::Roi);
        const bool changed = current.empty() || (before != current.end() && (*before).*level != value);
        if (changed && value != kLevelNotGiven && (!best || better(value, *best))) best = value;
    }
    return best;
}

}  // namespace

std::string BuildVideoAnalysis2Request(const IDeviceConfig& config, std::uint32_t key,
                                       std::span<const SVaRegion> windows) {
    CgiQuery query = StartRequest(config, "videoanalysis2");
    query.Add("Channel", key);

    int lastDetecting = 0;
    int lastExcluding = config.GetMaxMotionWindows();
    for (const SVaRegion& window : windows) {
        const int number = window.Outside ? ++lastExcluding : ++lastDetecting;
        if (!window.Outside) AddLevels(query, config, number, window);
        AddCoordinates(query, config, key, number, window);
    }
    return query.Text();
}

std::string BuildVideoAnalysisRequest(const IDeviceConfig& config, std::uint32_t key,
                                      std::span<const SVaRegion> windows) {
    CgiQuery query = StartRequest(config, "videoanalysis");
    query.Add("ROIMode", "Inside");
    for (const SVaRegion& window : windows) AddCoordinates(query, config, key, window.Roi, window);

    const auto current = config.GetCurrentWindows();
    const int sensitivity = ChangedLevel(current, windows, &SVaRegion::Sensitivity, std::greater()).value_or(0);
    if (sensitivity > 0) query.Add("Sensitivity", ValueToLevelName(sensitivity));
    if (const auto threshold = ChangedLevel(current, windows, &SVaRegion::Threshold, std::less())) {
        query.Add("MinimumObjectSize", FormatIntPair(ScaleFromPercent(*threshold, config.GetObjectWidthRange()), ","));
        query.Add("MaximumObjectSize", FormatIntPair(config.GetMaximumObjectSize(), ","));
    }
    if (config.IsMultiChannel()) query.Add("Channel", key);
    return query.Text();
}

ipcam::SGenericRectangle<int> GridRectToDevice(IntPair size, ipcam::SGenericRectangle<int> grid, int mirrorMode,
                                               bool swapAxes) {
    if (swapAxes) std::swap(size.first, size.second);
    const bool both = mirrorMode == kFlipBoth;
    const auto [x1, x2] =
        EdgesToDevice(grid.x1, grid.x2, both || mirrorMode == kFlipHorizontal, static_cast<std::uint16_t>(size.first));
    const auto [y1, y2] =
        EdgesToDevice(grid.y1, grid.y2, both || mirrorMode == kFlipVertical, static_cast<std::uint16_t>(size.second));
    return {x1, y1, x2, y2};
}

std::string FormatCoordinateList(const ipcam::SGenericRectangle<int>& rectangle, int pointCount) {
    const auto [x1, y1, x2, y2] = rectangle;
    if (pointCount == 4) return fmt::format("{0},{1},{0},{3},{2},{3},{2},{1}", x1, y1, x2, y2);
    return fmt::format("{},{},{},{}", x1, y1, x2, y2);
}

}  // namespace KORVELPI::ordex2
