#include "psfile/convert/ffmpeg/Loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <optional>

namespace {

// Destroyed after every other static object, when those have joined their workers.
[[gnu::init_priority(101)]] std::optional<av_init> loader;

}  // namespace

std::string LibWrapper::MakeLibraryName(const char* name, const char* major) {
    const std::string file = std::string("lib") + name + ".so";
    return major ? file + "." + major : file;
}

LibWrapper::~LibWrapper() {
    if (handle_) ::dlclose(handle_);
}

bool LibWrapper::Load() {
    // Some of what FFmpeg depends on leaves threads and handlers behind, so its code has to stay mapped.
    if (!handle_) handle_ = ::dlopen(fileName_.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    loaded_ = true;
    LoadSymbols();
    return loaded_;
}

void LibWrapper::Unload() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    LoadSymbols();
}

void* LibWrapper::Find(const char* name) {
    void* const address = handle_ ? ::dlsym(handle_, name) : nullptr;
    if (!address) loaded_ = false;
    return address;
}

bool MultiLibWrapper::LoadAll() {
    for (LibWrapper* library : libraries_) {
        // Not the virtual one, which may lead back here.
        if (!library->IsLoaded()) library->LibWrapper::Load();
    }
    return AllLoaded();
}

bool MultiLibWrapper::AllLoaded() const {
    return !libraries_.empty() && std::ranges::all_of(libraries_, &LibWrapper::IsLoaded);
}

void MultiLibWrapper::UnloadAll() {
    for (LibWrapper* library : libraries_) library->Unload();
}

bool MultiLibWrapper::Reload() {
    UnloadAll();
    return LoadAll();
}

av_init::av_init() {
    Register(static_cast<AVCodecLib&>(*this));
    Register(static_cast<AVFormatLib&>(*this));
    Register(static_cast<AVUtilLib&>(*this));
    Register(static_cast<AVFilterLib&>(*this));
    Register(static_cast<SWResampleLib&>(*this));
    LoadAll();
}

const av_init& Av() {
    static const av_init& loaded = loader.emplace();
    return loaded;
}
