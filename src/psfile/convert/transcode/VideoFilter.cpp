/*
 * Sends pictures through an FFmpeg filter graph that crops, scales and converts them. The filter
 * text is fixed at construction, while the source arguments follow the picture, and Apply rebuilds
 * the graph whenever these differ from the last ones. The graph owns the source and sink filters,
 * so both pointers change with it.
 */
#include "psfile/convert/transcode/VideoFilter.h"

#include <fmt/core.h>

#include <algorithm>

#include "psfile/convert/Options.h"

namespace psconvert {
namespace {

const char* NameOf(int format) {
    return Require(Av().av_get_pix_fmt_name(static_cast<AVPixelFormat>(format)));
}

std::string BuildFilterText(SPictureSize crop, SPictureSize size, AVPixelFormat format) {
    const std::string cropping =
        IsComplete(crop) ? fmt::format("crop=x=0:y=0:w={}:h={},", crop.width, crop.height) : "";
    // A 640x480 crop scaled to 320x240 gives
    // "crop=x=0:y=0:w=640:h=480,scale=w=320:h=240,format=yuv420p". The crop comes first, so it
    // counts in source pixels.
    return fmt::format("{}scale=w={}:h={},format={}", cropping, size.width, size.height, NameOf(format));
}

std::string BuildBufferSourceArgs(const AVFrame& picture) {
    // Also the key by which Apply notices a change. An unknown aspect of 0/1 becomes 1/1.
    return fmt::format("video_size={}x{}:pix_fmt={}:time_base={}/{}:pixel_aspect={}/{}", picture.width, picture.height,
                       NameOf(picture.format), kMilliseconds.num, kMilliseconds.den,
                       std::max(picture.sample_aspect_ratio.num, 1), std::max(picture.sample_aspect_ratio.den, 1));
}

Handle<AVFilterInOut> PadOf(AVFilterContext* filter) {
    Handle<AVFilterInOut> pad = Own(Av().avfilter_inout_alloc());
    // Freeing the pad frees its name too, so it needs a copy of its own.
    pad->name = Require(Av().av_strdup(filter->name));
    pad->filter_ctx = filter;
    return pad;
}

}  // namespace

VideoFilter::VideoFilter(SPictureSize crop, SPictureSize size, AVPixelFormat format)
    : text_(BuildFilterText(crop, size, format)) {}

Handle<AVFrame> VideoFilter::Apply(const AVFrame& picture) {
    if (const std::string arguments = BuildBufferSourceArgs(picture); arguments != sourceArguments_) {
        CreateFilterGraph(arguments);
    }
    // Takes a new reference and leaves the caller's picture as it is.
    Check(Av().av_buffersrc_write_frame(source_, &picture));
    Handle<AVFrame> filtered = NewFrame();
    Check(Av().av_buffersink_get_frame(sink_, filtered.get()));
    return filtered;
}

void VideoFilter::CreateFilterGraph(const std::string& sourceArguments) {
    // Cleared until the build succeeds, so that after a failure the next picture starts a new
    // build.
    sourceArguments_.clear();
    graph_ = Own(Av().avfilter_graph_alloc());
    graph_->nb_threads = 1;
    Check(Av().avfilter_graph_create_filter(&source_, Av().avfilter_get_by_name("buffer"), "in",
                                            sourceArguments.c_str(), nullptr, graph_.get()));
    Check(Av().avfilter_graph_create_filter(&sink_, Av().avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                            graph_.get()));

    // Seen from the text, the source is an open output that feeds it and the sink an open input
    // that it feeds. The parser links unlabelled ends to the names "in" and "out".
    Handle<AVFilterInOut> outputs = PadOf(source_);
    Handle<AVFilterInOut> inputs = PadOf(sink_);
    // The parser takes the pads that it links and hands back the others.
    AVFilterInOut* openOutputs = outputs.release();
    AVFilterInOut* openInputs = inputs.release();
    const int parsed = Av().avfilter_graph_parse_ptr(graph_.get(), text_.c_str(), &openInputs, &openOutputs, nullptr);
    // Taken back before the check, so that they are freed when parsing failed.
    outputs.reset(openOutputs);
    inputs.reset(openInputs);
    Check(parsed);
    Check(Av().avfilter_graph_config(graph_.get(), nullptr));
    sourceArguments_ = sourceArguments;
}

}  // namespace psconvert
