#pragma once

#include <korvelpi/korvelpi.h>

#include <filesystem>
#include <memory>

namespace sim {

/// A driver opened with dlopen, and its seven exports.
class Library {
public:
    /// Throws std::runtime_error when the file or one of the exports is missing.
    explicit Library(const std::filesystem::path& path);

    /// Throws std::runtime_error when there is no such symbol.
    template <typename Function>
    Function* Find(const char* name) const {
        return reinterpret_cast<Function*>(FindAddress(name));
    }

private:
    void* FindAddress(const char* name) const;

    std::unique_ptr<void, int (*)(void*)> handle_;

public:
    decltype(::Load)* const Load = Find<decltype(::Load)>("Load");
    decltype(::Unload)* const Unload = Find<decltype(::Unload)>("Unload");
    decltype(::Open)* const Open = Find<decltype(::Open)>("Open");
    decltype(::Close)* const Close = Find<decltype(::Close)>("Close");
    decltype(::Read)* const Read = Find<decltype(::Read)>("Read");
    decltype(::Write)* const Write = Find<decltype(::Write)>("Write");
    decltype(::IOCTL)* const IOCTL = Find<decltype(::IOCTL)>("IOCTL");
};

}  // namespace sim
