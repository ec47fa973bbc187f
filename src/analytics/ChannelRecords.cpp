#include "analytics/ChannelRecords.h"

#include <algorithm>
#include <utility>

namespace KORVELPI::ordex2 {
namespace {

bool IsCombinedType(std::string_view detectionType) {
    return detectionType == "MDAndIV" || detectionType == "MD,IV";
}

}  // namespace

bool IsMotionDetectionType(std::string_view detectionType) {
    return detectionType == kMotionDetection || IsCombinedType(detectionType);
}

bool IsVideoAnalysisType(std::string_view detectionType) {
    return detectionType == kIntelligentVideo || IsCombinedType(detectionType);
}

ipcam::SGenericRectangle<int> RectangleFromPoints(std::vector<ipcam::SPointBase<int>> points) {
    std::ranges::sort(points, {}, [](const auto& point) { return std::pair(point.x, point.y); });
    if (points.size() == 2) return {points[0].x, points[0].y, points[1].x, points[1].y};
    if (points.size() != 4) return {0, 0, 1, 1};

    const int top = std::max(std::min(points[0].y, points[1].y), std::min(points[2].y, points[3].y));
    const int bottom = std::min(std::max(points[0].y, points[1].y), std::max(points[2].y, points[3].y));
    return {points[1].x, std::min(top, bottom), points[2].x, std::max(top, bottom)};
}

}  // namespace KORVELPI::ordex2
