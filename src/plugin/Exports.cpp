#include <korvelpi/korvelpi.h>

#include <atomic>

#include "plugin/Lifecycle.h"
#include "plugin/host/HostRecords.h"
#include "plugin/host/Log.h"
#include "plugin/ipManager.h"

namespace {

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailure = -1;
constexpr std::uint64_t kInterfaceWord = 0x2000010;
constexpr std::uint16_t kInterfaceFlags = 0x0101;
constexpr std::size_t kStalledAbove = 4000;

Lifecycle& GetLifecycle() {
    static Lifecycle lifecycle;
    return lifecycle;
}

/// Keeps every exception out of the host. False, after a log line that begins with `failure`, when there was one.
template <typename Body>
bool Guarded(const char* failure, const Body& body) noexcept {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        ipPlugin::Log(LogLevel::Critical, "%s due to %s", failure, error.what());
    } catch (...) {
        ipPlugin::Log(LogLevel::Critical, "%s due to an unknown exception", failure);
    }
    return false;
}

void Post(Msg::Id id, const void* data, std::uint32_t length, HostAddress address, std::uint32_t& accepted) {
    static std::atomic_flag stallReported;
    if (!data || length == 0) return;
    Guarded("Plug-in refused a message", [&] {
        const Lifecycle::Lease manager(GetLifecycle());
        if (!manager) return;
        const auto queued = manager->Post({id, {static_cast<const std::uint8_t*>(data), length}, address});
        if (!queued) return;
        accepted = 1;
        if (*queued > kStalledAbove && !stallReported.test_and_set()) {
            ipPlugin::Log(LogLevel::Critical, "The plug-in appears to have stalled.");
        }
    });
}

}  // namespace

std::int32_t Load(const SHostLoadInfo* host, SPluginLoadInfo* plugin) noexcept {
    if (!host || !plugin) return kFailure;
    ipPlugin::SetHostCallback(host->callback);
    const bool loaded = Guarded("Plug-in Load failed", [plugin] {
        const ipPluginInstance& instance = GetLifecycle().Instance();
        plugin->id = instance.GetId();
        plugin->infoWord1 = instance.GetInfoWord1();
        plugin->infoWord2 = instance.GetInfoWord2();
        plugin->interfaceWord = kInterfaceWord;
        plugin->infoWord3 = instance.GetInfoWord3();
        plugin->interfaceFlags = kInterfaceFlags;
        GetLifecycle().Load();
    });
    return loaded ? kSuccess : kFailure;
}

std::int32_t Unload() noexcept {
    Guarded("Plug-in Unload failed", [] { GetLifecycle().Unload(); });
    return kSuccess;
}

std::int32_t Open() noexcept {
    Guarded("Plug-in Open failed", [] {
        if (const Lifecycle::Lease manager{GetLifecycle()}) manager->Open();
    });
    return kSuccess;
}

std::int32_t Close() noexcept {
    Guarded("Plug-in Close failed", [] {
        if (const Lifecycle::Lease manager{GetLifecycle()}) manager->Close();
    });
    return kSuccess;
}

std::int32_t Read() noexcept {
    Guarded("Plug-in Read thread exiting", [] {
        if (const Lifecycle::Lease manager{GetLifecycle()}) {
            manager->Run();
            ipPlugin::Log(LogLevel::Notice, "Plug-in Read thread exiting.");
        }
    });
    return kSuccess;
}

std::int32_t Write(const SHostWriteRequest* request, SHostWriteResult* result) noexcept {
    if (!request || !result || request->address == kPluginId) return kSuccess;
    const HostAddress address{static_cast<std::uint32_t>(request->address)};
    if (address.Device() == 0 || address.Plugin() == kPluginId) {
        Post(Msg::Id::Data, request->data, request->length, address, result->accepted);
    }
    return kSuccess;
}

std::int32_t IOCTL(const SHostIoctlRequest* request, SHostIoctlResult* result) noexcept {
    if (request && result && request->type == kIoctlConfiguration) {
        Post(Msg::Id::Configuration, request->data, request->length, {}, result->accepted);
    }
    return kSuccess;
}
