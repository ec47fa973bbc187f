#include "host/Library.h"

#include <dlfcn.h>

#include <stdexcept>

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
