#include "plugin/ipPluginInstance.h"

#include <tinyxml.h>

#include <string>
#include <thread>

void ipPluginInstance::AddHttpConfigOptions(TiXmlElement& devices) const {
    constexpr int kHttpSettings = 4;
    const int preferred = GetHttpConfigOptions();
    if (preferred < 1) return;
    // The host takes the first as the default.
    std::string options = std::to_string(preferred);
    for (int setting = 1; setting <= kHttpSettings; ++setting) {
        if (setting != preferred) options.append(",").append(std::to_string(setting));
    }
    devices.SetAttribute("HttpConfigOptions", options);
}

int ipPluginInstance::Select(KORVELPI::DescriptorSet& descriptors) {
    constexpr std::chrono::milliseconds kPause{10};
    constexpr std::chrono::seconds kLongestWait{1};
    std::this_thread::sleep_for(kPause);
    return descriptors.Wait(kLongestWait);
}
