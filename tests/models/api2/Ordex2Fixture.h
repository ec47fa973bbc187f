#pragma once

#include <fmt/core.h>

#include "ipcam/http/HttpSession.h"
#include "ipcam/http/ScriptedChannel.h"
#include "models/api1/ModelFixture.h"
#include "models/api2/Ordex2Model.h"

namespace test {

/// Ends each line with CR LF.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) text.append(line).append("\r\n");
    return text;
}

/// "qvx-cgi/<cgi>.cgi?msubmenu=<submenu>&action=<rest>"
inline std::string Cgi(std::string_view cgi, std::string_view submenu, std::string_view rest = "view") {
    return fmt::format("qvx-cgi/{}.cgi?msubmenu={}&action={}", cgi, submenu, rest);
}

/// A model on a one-channel device. The analytics discovery sends its views over `channel`.
class Ordex2Test : public testing::Test {
protected:
    Ordex2Test() {
        model.SetDeviceName("cam");
        device.capabilities.cgiVersion = {2, 5, 2};
        session.ResetQueue("");
        device.session = &session;
    }

    /// Makes it the second bank of an encoder. Channel 6, its input 2, has a smaller picture than the others.
    void UseSecondBank() {
        device.bank = 1;
        device.SelectBank(8);
        device.channelParameter = "&Channel=4,5,6,7";
        device.streams.viewModes = {{.channel = 4}, {.channel = 5}, {.channel = 6}, {.channel = 7}};
        KORVELPI::ordex2::SetPictureSizes(device.streams, {{4, {2000, 1000}}, {5, {2000, 1000}}, {6, {1000, 500}}}, 1);
    }

    /// Runs the chain as far as a capability document whose one event source is video analysis.
    void Connect(int channels = 1, bool applications = false) {
        model.RequestCapabilities([this] { ++completions; });
        device.Answer("videooutput", "");
        device.Answer("attributes.cgi", fmt::format(R"(<capabilities>
            <cgis><cgi name="eventsources"><submenu name="{}"/></cgi></cgis>
            <attributes><group name="System">
                <category name="Limit"><attribute name="MaxChannel" value="{}"/></category>
                <category name="Support"><attribute name="OpenSDK" value="{}"/></category>
            </group></attributes></capabilities>)",
                                                    model.LacksMotionWindows() ? "videoanalysis" : "videoanalysis2",
                                                    channels, applications ? "True" : "False"));
    }

    void AnswerDiscovery(std::string_view body) { channel->Answer({.httpStatus = 200, .body = body}); }

    HostCapture host;
    FakeDevice device;
    COrdex2Model model{device.capabilities, device};
    std::shared_ptr<ScriptedChannel> channel = std::make_shared<ScriptedChannel>();
    KORVELPI::CHttpSession session{channel, device.credentials};
    int completions = 0;
};

}  // namespace test
