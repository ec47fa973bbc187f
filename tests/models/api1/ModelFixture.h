#pragma once

#include <gmock/gmock.h>

#include <ostream>

#include "models/factory/ModelFactory.h"
#include "support/FakeDevice.h"
#include "support/HostCapture.h"

namespace ipcam {

inline void PrintTo(const SRect& rect, std::ostream* out) {
    *out << rect.x1 << ',' << rect.y1 << ',' << rect.x2 << ',' << rect.y2;
}

}  // namespace ipcam

namespace test {

/// The picture is 2000 x 1000, so that pixels and grid units are easy to tell apart.
inline constexpr std::string_view kCapabilityText =
    "Video.Encoding:MJPEG,H.264,Wavelet\r\n"
    "Video.Compression:1,20\r\n"
    "Video.Framerate:1,15,30\r\n"
    "Video.Resolution:2000x1000,640x480\r\n"
    "Video.Resolution.Index:7,3\r\n"
    "Video.TargetBitrate:640x480:100-1000\r\n"
    "Video.VBR.MaximumBitrate.H264:1000-10000\r\n";

/// A first-generation model whose capability request has been answered.
struct Camera {
    explicit Camera(std::string_view name = "KV-UNLISTED")
        : model(CreateModel(name, true, device.capabilities, device)) {
        model->RequestCapabilities({});
        device.Answer("capability", kCapabilityText);
        device.TakeRequests();
    }

    const MotionWindows& ReadMotion(const std::string& view) {
        model->RequestMotionSettings(0);
        device.TakeRequests();
        EXPECT_TRUE(device.Answer("cgi-bin/event.cgi?msubmenu=motion&action=view", view));
        return device.Input(0).windows;
    }

    HostCapture host;
    FakeDevice device;
    std::unique_ptr<CBaseModel> model;
};

/// What follows the start, which the text must have.
inline std::string After(const std::string& start, const std::string& text) {
    EXPECT_THAT(text, testing::StartsWith(start));
    return text.substr(std::min(start.size(), text.size()));
}

inline const std::string kMotionSet = "cgi-bin/event.cgi?msubmenu=motion&action=apply";
inline const std::string kMaskAdd = "cgi-bin/basic.cgi?msubmenu=privacy&action=add&area_name=1&area_color=black";

}  // namespace test
