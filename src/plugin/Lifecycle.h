#pragma once

#include <condition_variable>
#include <mutex>

#include "plugin/KorvelInstance.h"

/// Owns the process's one instance and keeps its manager alive under the host's threads: the exports use the manager
/// through a Lease, and Unload waits for the last of them. No lock is held during a lease, so the host may call any
/// export but Load and Unload from inside its callback.
class Lifecycle {
public:
    class Lease {
    public:
        explicit Lease(Lifecycle& lifecycle);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        /// False before Load and from the start of Unload.
        explicit operator bool() const { return manager_ != nullptr; }
        ipManager* operator->() const { return manager_; }

    private:
        Lifecycle& lifecycle_;
        ipManager* manager_;
    };

    Lifecycle();
    /// Unloads for a host that ends without having done so.
    ~Lifecycle();

    const ipPluginInstance& Instance() const { return *instance_; }
    /// Changes nothing when the plug-in is loaded already.
    void Load();
    void Unload();

private:
    std::unique_ptr<KorvelInstance> instance_ = std::make_unique<KorvelInstance>();
    std::mutex loading_;

    std::mutex mutex_;
    std::condition_variable returned_;
    ipManager* manager_ = nullptr;
    int leases_ = 0;
};
