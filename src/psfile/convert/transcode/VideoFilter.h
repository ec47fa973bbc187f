#pragma once

#include "psfile/convert/ffmpeg/Handles.h"
#include "rtsp/codecs/PictureSize.h"

namespace psconvert {

/// Crops pictures (when `crop` is complete) and brings them to one size and pixel format, whatever they come in.
class VideoFilter {
public:
    VideoFilter(SPictureSize crop, SPictureSize size, AVPixelFormat format);

    /// Throws a Failure when that cannot be done, as with a crop larger than the picture.
    Handle<AVFrame> Apply(const AVFrame& picture);

private:
    void CreateFilterGraph(const std::string& sourceArguments);

    std::string text_;
    /// What the graph was built for.
    std::string sourceArguments_;
    Handle<AVFilterGraph> graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};

}  // namespace psconvert
