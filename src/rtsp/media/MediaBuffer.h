#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

namespace KMRTSP {

/// Storage that grows on demand up to a limit and keeps its bytes when it does.
class IMediaBuffer {
public:
    virtual ~IMediaBuffer() = default;

    /// The first `size` bytes; fewer when the limit or the memory does not allow as many.
    virtual std::span<std::uint8_t> GetBuffer(std::size_t size) = 0;
    virtual void Grow(std::size_t size) = 0;
    /// Null while nothing is allocated.
    virtual std::uint8_t* Data() = 0;
    virtual std::size_t Capacity() const = 0;
    virtual void Release() = 0;
};

}  // namespace KMRTSP

/// A buffer that must hold more than its initial size grows to the size asked for times `factor` plus `increment`.
struct SMediaBufferRule {
    std::string_view name;
    std::size_t initialSize = 0;
    std::size_t maximumSize = 0;
    double factor = 1;
    std::size_t increment = 0;
};

inline constexpr std::size_t kMaxPictureBytes = 0x400000;
inline constexpr SMediaBufferRule kVideoBuffer{"   Video Buffer", 0x40000, kMaxPictureBytes, 1.05};
inline constexpr SMediaBufferRule kAudioBuffer{"   Audio Buffer", 1024, 65536, 1.05};

/// Allocates on first use and never initialises, so room that is not written to costs no resident memory.
class MediaBuffer final : public KMRTSP::IMediaBuffer {
public:
    explicit MediaBuffer(const SMediaBufferRule& rule) : rule_(rule) {}

    std::span<std::uint8_t> GetBuffer(std::size_t size) override;
    void Grow(std::size_t size) override;
    std::uint8_t* Data() override { return storage_.get(); }
    const std::uint8_t* Data() const { return storage_.get(); }
    std::size_t Capacity() const override { return capacity_; }
    void Release() override;

private:
    struct Free {
        void operator()(std::uint8_t* storage) const { std::free(storage); }
    };

    SMediaBufferRule rule_;
    std::unique_ptr<std::uint8_t, Free> storage_;
    std::size_t capacity_ = 0;
};
