#include "plugin/DeviceTable.h"

DeviceTable::~DeviceTable() {
    present_.clear();
    for (auto& slot : slots_) slot.reset();
}

ipDevice* DeviceTable::Find(std::int64_t number) const {
    return IsValidNumber(number) ? slots_[static_cast<std::size_t>(number - 1)].get() : nullptr;
}

void DeviceTable::Set(std::uint32_t number, std::unique_ptr<ipDevice> device) {
    slots_.at(number - 1).swap(device);
    present_.clear();
    for (const auto& slot : slots_) {
        if (slot) present_.push_back(slot.get());
    }
}
