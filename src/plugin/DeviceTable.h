#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "plugin/host/HostAddress.h"
#include "plugin/host/ipDevice.h"

/// Owns the devices, by their numbers from 1 to kMaxDevices.
class DeviceTable {
public:
    DeviceTable() = default;
    DeviceTable(const DeviceTable&) = delete;
    DeviceTable& operator=(const DeviceTable&) = delete;
    ~DeviceTable();

    static bool IsValidNumber(std::int64_t number) { return number >= 1 && number <= kMaxDevices; }

    /// Null for a number that is free or invalid.
    ipDevice* Find(std::int64_t number) const;
    /// In the order of their numbers; valid until the next Set.
    std::span<ipDevice* const> All() const { return present_; }
    /// Null removes the device. A device is out of the table before its destructor runs.
    void Set(std::uint32_t number, std::unique_ptr<ipDevice> device);

private:
    std::array<std::unique_ptr<ipDevice>, kMaxDevices> slots_;
    std::vector<ipDevice*> present_;
};
