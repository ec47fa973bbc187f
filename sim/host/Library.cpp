#include "host/Library.h"

#include <dlfcn.h>

#include <stdexcept>

// AddressSanitizer guesses where a loaded library's thread-local block lies. When the block happens to start 16 bytes
// into a page it guesses wrong, and its leak check crashes at exit.
extern "C" [[gnu::visibility("default")]] const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

namespace sim {
namespace {

void* Checked(void* result) {
    if (!result) throw std::runtime_error(::dlerror());
    return result;
}

}  // namespace

Library::Library(const std::filesystem::path& path)
    : handle_(Checked(::dlopen(std::filesystem::absolute(path).c_str(), RTLD_NOW | RTLD_LOCAL)), ::dlclose) {}

void* Library::FindAddress(const char* name) const {
    return Checked(::dlsym(handle_.get(), name));
}

}  // namespace sim
