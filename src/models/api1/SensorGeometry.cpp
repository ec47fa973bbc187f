#include "models/api1/SensorGeometry.h"

#include "context/profiles/StreamCapabilities.h"
#include "device/records/DeviceCapabilities.h"

using KORVELPI::IntPair;

namespace {

constexpr IntPair kUnreportedSize{1024, 768};
constexpr int kSmallestObject = 24;
constexpr int kAnalogueWidth = 704;
constexpr int kNtscLines = 480;
constexpr int kPalLines = 576;
constexpr int kBandLines = 32;
constexpr IntPair kVgaSize{640, 480};
constexpr int kVgaLastLine = 472;

/// Areas may use the whole width, and the lines from `firstLine` to `lastLine`.
SSensorGeometry WithLines(IntPair size, int firstLine, int lastLine) {
    const auto [width, height] = size;
    return {.width = width,
            .height = height,
            .smallest = {0, firstLine, 1, firstLine + 1},
            .largest = {width - 2, lastLine - 1, width - 1, lastLine},
            .sensor = {0, firstLine, width - 1, lastLine}};
}

SSensorGeometry ReportedGeometry(const KORVELPI::SStreamCapabilities& streams) {
    IntPair size{0, 0};
    if (!streams.viewModes.empty()) size = {streams.viewModes[0].pictureWidth, streams.viewModes[0].pictureHeight};
    if (size.first == 0 || size.second == 0) size = kUnreportedSize;

    SSensorGeometry geometry = WithLines(size, 0, size.second - 1);
    geometry.largest.y1 = geometry.largest.y2;
    geometry.objectWidth = {kSmallestObject, geometry.width};
    geometry.objectHeight = {kSmallestObject, geometry.height};
    return geometry;
}

}  // namespace

SSensorGeometry MakeSensorGeometry(ESensorKind kind, const KORVELPI::SDeviceCapabilities& capabilities,
                                   const KORVELPI::SStreamCapabilities& streams) {
    const bool ntsc = capabilities.videoStandard == KORVELPI::EVideoStandard::Ntsc;
    const int lines = ntsc ? kNtscLines : kPalLines;
    switch (kind) {
    case ESensorKind::Analogue:
        return WithLines({kAnalogueWidth, lines}, 0, lines - 1);
    case ESensorKind::AnalogueBanded:
        return WithLines({kAnalogueWidth, lines}, ntsc ? kBandLines : 0, lines - kBandLines + 1);
    case ESensorKind::Vga:
        return WithLines(kVgaSize, 0, kVgaLastLine);
    case ESensorKind::Reported:
        break;
    }
    return ReportedGeometry(streams);
}
