// Rectangles between the host's grid, the sensor's pixels and the turned or flipped picture.
#include <algorithm>

#include "device/records/DeviceCapabilities.h"
#include "models/Rectangles.h"
#include "models/api1/BaseModel.h"

using namespace KORVELPI;
using ipcam::kGridSize;

namespace {

int ToSensor(int gridValue, int extent, int lowest, int highest) {
    const float scaled = static_cast<float>(gridValue) * static_cast<float>(extent) / kGridSize + 0.5F;
    // Not std::clamp: on a sensor of one pixel the limits cross.
    return static_cast<int>(std::min(std::max(scaled, static_cast<float>(lowest)), static_cast<float>(highest)));
}

SRect RotateGridRect(const SRect& rect, int rotation) {
    switch (rotation) {
    case 90:
    case -270:
        return MirroredX(Transposed(rect), kGridSize);
    case 180:
    case -180:
        return MirroredY(MirroredX(rect, kGridSize), kGridSize);
    case 270:
    case -90:
        return MirroredY(Transposed(rect), kGridSize);
    default:
        return {0, 0, 1, 1};
    }
}

}  // namespace

const SSensorGeometry& CBaseModel::InitGeometry() {
    geometry_ = MakeSensorGeometry(traits_.sensor, capabilities_, owner_.GetStreamCapabilities());
    return geometry_;
}

SRect CBaseModel::ScaleAreaToGrid(const SRect& sensor, FlipMode flip, bool rotated) {
    const SSensorGeometry& geometry = InitGeometry();
    SRect grid = ScaleRect(sensor, {kGridSize, rotated ? geometry.height : geometry.width},
                           {kGridSize, rotated ? geometry.width : geometry.height});
    FlipGridRect(grid, flip);
    return LeftCornerFirst(grid);
}

SRect CBaseModel::MapAreaToSensor(const SRect& grid, FlipMode flip, bool rotated) {
    const SSensorGeometry& geometry = InitGeometry();
    SRect area = grid;
    FlipGridRect(area, flip);

    // The x axis of a rotated picture runs along the sensor's height.
    if (rotated) area = Transposed(area);
    area = {ToSensor(area.x1, geometry.width, geometry.smallest.x1, geometry.largest.x1),
            ToSensor(area.y1, geometry.height, geometry.smallest.y1, geometry.largest.y1),
            ToSensor(area.x2, geometry.width, geometry.smallest.x2, geometry.largest.x2),
            ToSensor(area.y2, geometry.height, geometry.smallest.y2, geometry.largest.y2)};
    return rotated ? Transposed(area) : area;
}

void CBaseModel::FlipGridRect(SRect& grid, FlipMode flip) const {
    if (!traits_.flipsMotionAreas) return;
    if (flip == kFlipHorizontal || flip == kFlipBoth) grid = MirroredX(grid, kGridSize);
    if (flip == kFlipVertical || flip == kFlipBoth) grid = MirroredY(grid, kGridSize);
}

void CBaseModel::RotateAreas(MotionWindows& windows, int rotation, FlipMode flip) const {
    for (SMotionWindow& window : windows) {
        FlipGridRect(window.Rect, flip);
        window.Rect = RotateGridRect(window.Rect, rotation);
        FlipGridRect(window.Rect, flip);
    }
}

void CBaseModel::ScaleRectForRotation(SRect& rect, int rotation) const {
    if (rotation == 0) return;
    rect = ScaleRect(rect, {geometry_.SpanY(), geometry_.SpanX()}, {geometry_.SpanX(), geometry_.SpanY()});
}

void CBaseModel::UnscaleRectForRotation(SRect& rect, int rotation) const {
    if (rotation == 0) return;
    rect = ScaleRect(rect, {geometry_.SpanX(), geometry_.SpanY()}, {geometry_.SpanY(), geometry_.SpanX()});
}

void CBaseModel::RotateSensorRect(SRect& rect, int rotation) const {
    // A negative turn starts from a rotated picture, whose sides have changed places.
    switch (rotation) {
    case 90:
        rect = MirroredX(Transposed(rect), geometry_.SpanY());
        break;
    case -270:
        rect = MirroredX(Transposed(rect), geometry_.SpanX());
        break;
    case 270:
        rect = MirroredY(Transposed(rect), geometry_.SpanX());
        break;
    case -90:
        rect = MirroredY(Transposed(rect), geometry_.SpanY());
        break;
    case 180:
    case -180:
        rect = MirroredY(MirroredX(rect, geometry_.SpanY()), geometry_.SpanX());
        break;
    default:
        break;
    }
}

void CBaseModel::MirrorRect(SRect& rect, FlipMode flip) const {
    if (!traits_.mirrorsMask) return;
    const bool rotated = IsRotated();
    if (flip & (rotated ? kFlipVertical : kFlipHorizontal)) rect = MirroredX(rect, geometry_.largest.x2);
    if (flip & (rotated ? kFlipHorizontal : kFlipVertical)) rect = MirroredY(rect, geometry_.largest.y2);
}
