#pragma once

#include <cstddef>

namespace test {

/// The bytes that the process holds on its heap: the sanitizer's count where one runs, else the C allocator's.
std::size_t HeapInUse();

}  // namespace test
