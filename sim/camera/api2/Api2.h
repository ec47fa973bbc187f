#pragma once

#include <string>
#include <vector>

#include "camera/cgi/Device.h"
#include "camera/cgi/Parameters.h"

/// The second generation's interface, under "qvx-cgi/".
namespace sim::api2 {

inline constexpr Range kPanTiltSpeeds{-6, 6};
inline constexpr Range kZoomSpeeds{-4, 4};
inline constexpr Range kPresets{1, 255};
inline constexpr Range kPercent{1, 100};
inline constexpr Range kDynamicRangeLevels{1, 15};
/// So many windows detect; as many more, numbered after them, exclude.
inline constexpr int kMotionWindows = 4;
inline constexpr int kSmallestObject = 24;

void Install(Device& device);

void AddAttributes(Device& device);
void AddSystem(Device& device);
void AddMedia(Device& device);
void AddImage(Device& device);
void AddFlip(Device& device);
void AddPrivacy(Device& device);
void AddPtz(Device& device);
void AddAlarms(Device& device);
void AddEventStatus(Device& device);
void AddVideoAnalysis(Device& device);
void AddDetections(Device& device);
void AddApplication(Device& device);
void AddRecording(Device& device);

void ReportEvents(Device& device, const Fields& states);
bool HasJsonAnalysis(const CameraOptions& options);
/// The submenus of "eventsources.cgi" that `AddDetections` adds.
std::vector<std::string> DetectionSubmenus(const AnalyticsOptions& analytics);

std::string Truth(bool value);
Check TrueOrFalse();
Router::Route Cgi(const std::string& name, std::string submenu, std::string action);
/// The channel that a command names; 0 without one.
int ChannelOf(const Device& device, const HttpRequest& request);
/// The channels that a view lists; all without a list.
std::vector<int> ChannelsOf(const Device& device, const HttpRequest& request);
/// The action "view" of a submenu that has no channels.
void AddView(Device& device, const std::string& cgi, const std::string& submenu, const Fields& initial = {});
/// The lines of a submenu's settings for the channels that a view lists.
Router::View ChannelView(Device& device, const std::string& submenu);
/// A submenu that has the same parameters for each channel, with the actions "view" and "set".
void AddChannelMenu(Device& device, const std::string& cgi, const std::string& submenu, const Parameters& parameters);

}  // namespace sim::api2
