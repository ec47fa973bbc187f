/// The replies that describe a channel's motion regions, areas and lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/ChannelRecords.h"
#include "common/ReplyParsers.h"

namespace KORVELPI::ordex2 {

/// Only the Veltrix line rules fill this in; of other replies' lines just the count matters.
struct SVideoAnalysisLine {
    int Index = -1;
    std::string Mode;
    std::string Name;

    bool operator==(const SVideoAnalysisLine&) const = default;
};

struct SVideoAnalysisChannel {
    std::uint32_t Channel = kNoChannel;
    std::string DetectionType;
    std::vector<SVaRegion> Regions;
    std::vector<SDefinedArea> DefinedAreas;
    std::vector<SVideoAnalysisLine> Lines;

    bool operator==(const SVideoAnalysisChannel&) const = default;
};

/// These three throw std::invalid_argument for a body of another form.
std::vector<SVideoAnalysisChannel> ParseVideoAnalysis2Json(std::string_view body);
std::vector<SVideoAnalysisChannel> ParseAppIvaAreaJson(std::string_view body);
std::vector<SVideoAnalysisChannel> ParseAppLineCrossingJson(std::string_view body);

/// One channel of the older key=value reply, in the camera's own words.
struct SVideoAnalysisTextChannel {
    std::uint32_t Channel = 0;
    std::string DetectionType;
    std::string Sensitivity;               ///< A level name.
    std::string MinimumObjectSize;         ///< "width,height"
    std::vector<std::string> Coordinates;  ///< Of region 1, 2 and so on.

    bool operator==(const SVideoAnalysisTextChannel&) const = default;
};

/// The channels for which the text gives a detection type, ascending; the reply for one channel lists only that one.
std::vector<SVideoAnalysisTextChannel> ParseVideoAnalysis1Text(std::string_view text);
/// The first points of "x,y,x,y...", at most four.
std::vector<ipcam::SPointBase<int>> ParseQuadPoints(std::string_view text);
/// The channel's regions in the camera's coordinates, with both levels in percent.
std::vector<SVaRegion> RegionsOfTextChannel(const SVideoAnalysisTextChannel& channel, IntPair objectWidthRange);

}  // namespace KORVELPI::ordex2
