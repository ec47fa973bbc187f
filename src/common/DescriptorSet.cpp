#include "common/DescriptorSet.h"

namespace KORVELPI {

void DescriptorSet::Clear() {
    for (const pollfd& entry : watched_) positions_[entry.fd] = 0;
    watched_.clear();
}

int DescriptorSet::Wait(std::chrono::milliseconds timeout) {
    return ::poll(watched_.data(), watched_.size(), static_cast<int>(timeout.count()));
}

void DescriptorSet::Watch(int fd, short events) {
    if (fd < 0) return;
    const auto index = static_cast<std::size_t>(fd);
    if (index >= positions_.size()) positions_.resize(index + 1);
    if (positions_[index] == 0) {
        watched_.push_back({fd, 0, 0});
        positions_[index] = static_cast<std::uint32_t>(watched_.size());
    }
    pollfd& entry = watched_[positions_[index] - 1];
    entry.events = static_cast<short>(entry.events | events);
}

bool DescriptorSet::IsReady(int fd, short events) const {
    const auto index = static_cast<std::size_t>(fd);
    if (index >= positions_.size() || positions_[index] == 0) return false;
    const pollfd& entry = watched_[positions_[index] - 1];
    return (entry.events & events) != 0 && (entry.revents & (events | POLLERR | POLLHUP | POLLNVAL)) != 0;
}

}  // namespace KORVELPI
