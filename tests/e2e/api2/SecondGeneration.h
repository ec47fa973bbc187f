#pragma once

#include <fmt/core.h>
#include <gmock/gmock.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/Cameras.h"

namespace test {

/// One camera of the second generation, and the changes that the host's documents make it get.
class SecondGeneration : public OneCamera {
protected:
    static constexpr Access kSecondBank{.options = "#bank=2"};

    /// Returns once the event stream is open, which it is after the connection's last request. Waits for no video.
    [[nodiscard]] bool Connect(sim::CameraOptions options = {}, const Access& access = {}) {
        camera_.emplace(std::move(options));
        return Join(access);
    }

    [[nodiscard]] bool Join(const Access& access = {}) {
        const std::size_t streams = camera_->StatusStream().Opened();
        recorder_.Configure(DeviceElement(1, *camera_, access));
        const bool open = WaitUntil([&] { return camera_->StatusStream().Opened() > streams; });
        recorder_.Sync();
        return open;
    }

    /// Removes the device and adds it anew, so that the status holds only what the camera says.
    [[nodiscard]] bool Rejoin(const Access& access = {}) {
        recorder_.Configure(R"(<Device Number="1" ipAddress=""/>)");
        return Join(access);
    }

    void ConfigureInput(int input, std::string_view attributes, std::string_view children = {}) {
        Configure(fmt::format(R"(<Video><Input Number="{}" {}>{}</Input></Video>)", input, attributes, children));
    }

    /// Waits for so many requests that are no views, and returns all of them since the last call.
    std::vector<std::string> TakeChanges(std::size_t expected = 0) {
        std::vector<std::string> changes;
        EXPECT_TRUE(WaitUntil([&] {
            for (const sim::HttpRequest& request : camera_->Http().TakeRequests()) {
                if (request.Parameter("action") != "view") changes.push_back(request.target);
            }
            return changes.size() >= expected;
        }));
        return changes;
    }

    /// Expects that what `read` returns comes to match.
    template <typename Read, typename Matcher>
    void ExpectSoon(const Read& read, const Matcher& matcher) {
        if (WaitUntil([&] { return testing::Value(read(), matcher); })) return;
        EXPECT_THAT(read(), matcher);
    }

    static std::string Cgi(std::string_view cgi, std::string_view submenu, std::string_view action) {
        return fmt::format("/qvx-cgi/{}.cgi?msubmenu={}&action={}", cgi, submenu, action);
    }
};

}  // namespace test
