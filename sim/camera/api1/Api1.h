#pragma once

#include <string>

#include "camera/cgi/Device.h"
#include "camera/cgi/Parameters.h"

/// The first generation's interface, under "cgi-bin/".
namespace sim::api1 {

inline constexpr Range kPanTiltSpeeds{-8, 8};
inline constexpr Range kZoomSpeeds{-3, 3};
inline constexpr Range kCompressions{1, 20};
inline constexpr Range kPresets{1, 127};

void Install(Device& device);

void AddCapabilities(Device& device);
void AddSystem(Device& device);
void AddVideo(Device& device);
void AddMotionWindows(Device& device);
void AddPrivacy(Device& device);
void AddPtz(Device& device);
void AddControl(Device& device);

void ReportMotion(Device& device, bool active);
void ReportInput(Device& device, int number, bool active);

Router::Route Cgi(const std::string& name, std::string submenu = {}, std::string action = {});
/// The lines of a submenu's settings.
Router::View View(Device& device, const std::string& submenu);
/// A submenu with the actions "view" and "apply".
void AddMenu(Device& device, const std::string& cgi, const std::string& submenu, const Parameters& parameters);

}  // namespace sim::api1
