/// What the requests and replies of the second interface generation have in common.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/CgiQuery.h"
#include "models/IKorvelDevice.h"
#include "models/IKorvelInput.h"

namespace KORVELPI::ordex2 {

inline constexpr std::string_view kAttributesCgi = "qvx-cgi/attributes.cgi";
inline constexpr std::string_view kEventSourcesCgi = "qvx-cgi/eventsources.cgi";
inline constexpr std::string_view kEventStatusCgi = "qvx-cgi/eventstatus.cgi";
inline constexpr std::string_view kImageCgi = "qvx-cgi/image.cgi";
inline constexpr std::string_view kIoCgi = "qvx-cgi/io.cgi";
inline constexpr std::string_view kMediaCgi = "qvx-cgi/media.cgi";
inline constexpr std::string_view kNetworkCgi = "qvx-cgi/network.cgi";
inline constexpr std::string_view kOpenSdkCgi = "qvx-cgi/opensdk.cgi";
inline constexpr std::string_view kPtzConfigCgi = "qvx-cgi/ptzconfig.cgi";
inline constexpr std::string_view kPtzControlCgi = "qvx-cgi/ptzcontrol.cgi";
inline constexpr std::string_view kSystemCgi = "qvx-cgi/system.cgi";

inline constexpr char kReplySeparator = '=';
inline constexpr std::string_view kTrue = "True";

constexpr std::string_view BoolText(bool value) {
    return value ? kTrue : "False";
}

/// `selection` is empty or a "&Channel=" parameter.
std::string ViewRequest(std::string_view path, std::string_view submenu, std::string_view selection = {});

/// The camera's number for an input of the device's bank.
int ChannelOf(const IKorvelDevice& device, std::uint32_t input);
/// The input's "&Channel=" parameter; empty on a camera with one channel.
std::string ChannelSelection(const IKorvelDevice& device, std::uint32_t input);
/// Nothing for a channel of another bank. -1 stands for channel 0.
std::optional<std::uint32_t> InputNumberOf(const IKorvelDevice& device, int channel);
/// Null also when the device lacks that input.
IKorvelInput* FindChannelInput(IKorvelDevice& device, int channel);

}  // namespace KORVELPI::ordex2
