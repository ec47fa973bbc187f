#include "models/api2/Ordex2Cgi.h"

namespace KORVELPI::ordex2 {

std::string ViewRequest(std::string_view path, std::string_view submenu, std::string_view selection) {
    return CgiQuery(path, submenu, "view").Append(selection).Text();
}

int ChannelOf(const IKorvelDevice& device, std::uint32_t input) {
    return static_cast<int>(device.GetBank() * kChannelsPerBank + input);
}

std::string ChannelSelection(const IKorvelDevice& device, std::uint32_t input) {
    return device.IsMultiChannel() ? CgiParameter("Channel", ChannelOf(device, input)) : std::string();
}

std::optional<std::uint32_t> InputNumberOf(const IKorvelDevice& device, int channel) {
    const auto key = static_cast<std::uint32_t>(channel);
    if (BankOfKey(key) != device.GetBank()) return std::nullopt;
    return InputOfKey(key);
}

IKorvelInput* FindChannelInput(IKorvelDevice& device, int channel) {
    const auto input = InputNumberOf(device, channel);
    return input ? device.GetOrCreateInput(*input, false) : nullptr;
}

}  // namespace KORVELPI::ordex2
