/*
 * Finds out which channels can play audio and switches them. A switch request whose reply agrees
 * leads to a new RequestAudioOutputs, so the device's state comes from what the camera reports and
 * not from what was asked for.
 */
#include "models/api2/AudioOutput.h"

#include <fmt/core.h>

#include "common/Text.h"
#include "models/api2/Ordex2Cgi.h"

namespace KORVELPI::ordex2 {
namespace {

constexpr std::string_view kSubmenu = "audiooutput";

bool OnAudioOutputResponse(IKorvelDevice& device, const ReplyMap& reply) {
    std::uint32_t count = 0;
    for (int input = 0; input < device.GetBankChannelCount(); ++input) {
        const int channel = ChannelOf(device, input);
        const auto decoding = FindValue(reply, fmt::format("Channel.{}.DecodingType", channel));
        const auto enable = FindValue(reply, fmt::format("Channel.{}.Enable", channel));
        // A channel that lacks either value is not counted and keeps its former availability.
        if (!decoding || !enable) continue;
        device.SetAudioOutAvailable(*decoding == "G711" && *enable == kTrue, input);
        ++count;
    }
    // This counts the channels that answered in full, including those whose output is off or uses
    // another codec.
    device.SetAudioOutputCount(count);
    return count != 0;
}

bool OnAudioOutputSetResponse(IKorvelDevice& device, std::string_view body) {
    if (!Contains(body, "OK")) return false;
    RequestAudioOutputs(device);
    return true;
}

}  // namespace

void RequestAudioOutputs(IKorvelDevice& device) {
    // The callback holds the device by reference, so the device must outlive the pending request.
    device.MakeRequest(
        ViewRequest(kMediaCgi, kSubmenu),
        [&device](const ReplyMap& reply) { return OnAudioOutputResponse(device, reply); }, kReplySeparator);
}

void SwitchAudioOutput(IKorvelDevice& device, std::uint32_t input, bool enable) {
    CgiQuery query(kMediaCgi, kSubmenu, "set");
    query.Add("Enable", BoolText(enable)).Append(ChannelSelection(device, input));
    device.MakeRequest(query.Text(),
                       [&device](std::string_view body) { return OnAudioOutputSetResponse(device, body); });
}

}  // namespace KORVELPI::ordex2
