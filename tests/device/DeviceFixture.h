#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/Device.h"
#include "host/Document.h"
#include "support/EventLoop.h"
#include "support/HostCapture.h"

namespace test {

/// A device without a camera, driven as the manager drives it.
class DeviceFixture : public testing::Test {
protected:
    static constexpr std::uint32_t kNumber = 7;

    DeviceFixture();
    ~DeviceFixture() override;

    /// Each takes the inside of a `Device` element.
    bool Configure(std::string_view attributes, std::string_view children = {}, bool full = false);
    void Command(std::string_view children);
    sim::Element Status();
    /// What the path finds in the `Device` elements of all events.
    std::vector<sim::Element> Events(std::string_view path) const;
    /// One attribute of each of them, joined by spaces.
    std::string EventValues(std::string_view path, const char* attribute) const;

    HostCapture host_;
    EventLoop loop_;
    std::unique_ptr<CDevice> device_ = std::make_unique<CDevice>(kNumber, nullptr);
};

/// One attribute of each element, joined by spaces.
std::string Values(const std::vector<sim::Element>& elements, const char* attribute);

}  // namespace test
