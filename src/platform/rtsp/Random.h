#pragma once

#include <sys/random.h>

#include <cerrno>
#include <system_error>
#include <type_traits>

namespace transport {

/// A value made of the system's random bytes. Throws std::system_error when there are none.
template <typename T>
requires std::has_unique_object_representations_v<T> T Random() {
    T value;
    if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    return value;
}

}  // namespace transport
