#include "rtsp/media/MediaBuffer.h"

#include <algorithm>

std::span<std::uint8_t> MediaBuffer::GetBuffer(std::size_t size) {
    Grow(size);
    return {storage_.get(), std::min(size, capacity_)};
}

void MediaBuffer::Grow(std::size_t size) {
    size = std::min(size, rule_.maximumSize);
    if (size <= capacity_) return;

    const std::size_t ample = static_cast<std::size_t>(static_cast<double>(size) * rule_.factor) + rule_.increment;
    const std::size_t target = size <= rule_.initialSize ? rule_.initialSize : std::min(ample, rule_.maximumSize);
    std::uint8_t* const held = storage_.release();
    auto* const grown = static_cast<std::uint8_t*>(std::realloc(held, target));
    storage_.reset(grown != nullptr ? grown : held);
    if (grown != nullptr) capacity_ = target;
}

void MediaBuffer::Release() {
    storage_.reset();
    capacity_ = 0;
}
