#include "plugin/Lifecycle.h"

#include <curl/curl.h>

#include "ipcam/http/IoService.h"
#include "plugin/host/HostRecords.h"
#include "plugin/host/PluginSettings.h"
#include "plugin/ipManager.h"
#include "rimvault/DiskWorker.h"

namespace {

thread_local int leasesOfThisThread = 0;

}  // namespace

Lifecycle::Lease::Lease(Lifecycle& lifecycle) : lifecycle_(lifecycle) {
    const std::lock_guard lock(lifecycle_.mutex_);
    manager_ = lifecycle_.manager_;
    ++lifecycle_.leases_;
    ++leasesOfThisThread;
}

Lifecycle::Lease::~Lease() {
    const std::lock_guard lock(lifecycle_.mutex_);
    --leasesOfThisThread;
    if (--lifecycle_.leases_ == 0) lifecycle_.returned_.notify_all();
}

Lifecycle::Lifecycle() {
    // Made before this object is complete, these are destroyed after it.
    ipcam::GetDelayedExecutor();
    ipcam::GetDiskWorker();
    ipPlugin::Settings();
    KORVELPI::GetIoService();
    // The same goes for the TLS library, which registers its exit handler when it is first started.
    if (curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) curl_global_cleanup();
}

Lifecycle::~Lifecycle() {
    // The host is on its way out, and what its callback needs may be gone.
    ipPlugin::SetHostCallback(nullptr);
    if (leasesOfThisThread == 0) {
        Unload();
    } else {
        // It called exit from inside its callback: our own frames below are still using all of it.
        static_cast<void>(instance_.release());
    }
}

void Lifecycle::Load() {
    const std::lock_guard loading(loading_);
    if (instance_->GetManager()) return;
    ipPlugin::Settings() = SPluginSettings::FromEnvironment();
    ipManager& manager = instance_->Initialize();
    const std::lock_guard lock(mutex_);
    manager_ = &manager;
}

void Lifecycle::Unload() {
    const std::lock_guard loading(loading_);
    {
        std::unique_lock lock(mutex_);
        if (ipManager* manager = std::exchange(manager_, nullptr)) manager->Close();
        returned_.wait(lock, [this] { return leases_ == 0; });
    }
    instance_->DestroyManager();
    instance_->Shutdown();
}
