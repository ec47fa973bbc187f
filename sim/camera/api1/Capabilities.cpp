/*
 * Describes what the camera can do as a list of text fields, derived from its options, the
 * encoder's limits and the ranges that the commands check against. Both lists are stored in one
 * group when the interface is installed, and the view prints that group. A later change of the
 * options would therefore not show.
 */
#include <fmt/format.h>

#include <numeric>

#include "camera/api1/Api1.h"

namespace sim::api1 {
namespace {

using std::to_string;

std::string Truth(bool value) {
    return value ? "true" : "false";
}

/// "1,2,3"
std::string CountTo(int last) {
    // The count becomes the vector's length, so it must not be negative; 0 gives an empty text.
    std::vector<int> numbers(last);
    std::iota(numbers.begin(), numbers.end(), 1);
    return fmt::to_string(fmt::join(numbers, ","));
}

std::string Span(Range range) {
    return fmt::format("{}-{}", range.min, range.max);
}

Fields VideoCapabilities(const Device& device) {
    std::vector<std::string> sizes;
    // Keeps the order of the options, because the video commands name a size by its place in that
    // list.
    for (const PictureSize size : device.options.resolutions) sizes.push_back(FormatSize(size));
    Fields fields = {{"Video.Number", "1"},
                     {"Video.NumProfile", to_string(device.encoder.Numbers().max)},
                     {"Video.Encoding", "MJPEG,MPEG4,H.264"},
                     {"Video.Compression", device.options.compressionLevels ? CountTo(kCompressions.max) : "false"},
                     {"Video.Framerate", device.options.frameRateSteps.empty() ? CountTo(Encoder::kFrameRates.max)
                                                                               : device.options.frameRateSteps},
                     {"Video.Resolution", fmt::to_string(fmt::join(sizes, ","))},
                     {"Video.Resolution.Index", CountTo(static_cast<int>(sizes.size()))},
                     {"Video.VBR.MaximumBitrate.H264", Span(Encoder::kVariableBitrates)}};
    // These limits are listed once for each size, with the size as the end of the key, while the
    // H.264 maximum above has a single entry.
    for (const std::string& size : sizes) {
        fields.insert(fields.end(), {{"Video.TargetBitrate:" + size, Span(Encoder::kConstantBitrates)},
                                     {"Video.VBR.MaximumBitrate.MJPEG:" + size, Span(Encoder::kVariableBitrates)},
                                     {"Video.VBR.MaximumBitrate.MPEG4:" + size, Span(Encoder::kVariableBitrates)}});
    }
    return fields;
}

Fields OtherCapabilities(const CameraOptions& options) {
    return {{"Video.1.Flip", "true"},
            {"Video.1.Mirror", "true"},
            {"Video.1.Flip.IndividuallyConfigurable", "true"},
            {"Video.1.AutoFocus", "true"},
            {"Video.1.PanTilt", Truth(options.ptz)},
            {"Video.1.PanTilt.Speed", options.ptz ? CountTo(kPanTiltSpeeds.max) : "false"},
            {"Video.1.Zoom", Truth(options.ptz)},
            {"Video.1.Zoom.Speed", options.ptz ? CountTo(kZoomSpeeds.max) : "false"},
            {"Video.1.MaxPreset", to_string(options.ptz ? kPresets.max : 0)},
            {"AudioInput.Number", options.audio ? "1" : "0"},
            {"IO.Input.Number", to_string(options.alarmInputs)},
            {"IO.Output.Number", to_string(options.alarmOutputs)}};
}

}  // namespace

void AddCapabilities(Device& device) {
    Store(device.settings["capability"], VideoCapabilities(device));
    Store(device.settings["capability"], OtherCapabilities(device.options));
    device.router.OnView(Cgi("about", "capability", "view"), View(device, "capability"));
}

}  // namespace sim::api1
