#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/Library.h"

namespace sim {

/// The stand-in for the recorder: loads a driver, lends it a Read thread and buffers, and answers its encryption
/// requests. The callback carries no context, so a process has one at a time.
class Host {
public:
    /// Hears every record but releases and encryption requests, on whichever thread the driver calls from.
    using Listener = std::function<void(const SHostRecord&)>;

    /// Calls Load; throws std::runtime_error when that fails.
    Host(const std::filesystem::path& library, Listener listener);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void Open() { library_.Open(); }
    /// Calls Read on a thread of its own.
    void StartReading();
    /// Calls Close and waits for Read to return.
    void Close();
    /// Calls Unload, without Close. The library stays mapped until the host is destroyed.
    void Unload();

    /// Each returns whether the driver accepted the data. Any thread.
    bool Configure(std::string_view document);
    bool Command(std::string_view document) { return Write(0, document); }
    bool Write(std::uint64_t address, std::string_view data);

    /// Buffers that were accepted and have not come back.
    std::size_t LentBuffers() const;
    /// Releases of something that was not lent.
    int StrayReleases() const;

    const Library& Exports() const { return library_; }
    const SPluginLoadInfo& LoadInfo() const { return loadInfo_; }

private:
    static std::int32_t Callback(SHostRecord* record, std::uint64_t unused);
    /// Lends a copy of the data to `send`, and takes it back at once when that returns false.
    bool Lend(std::string_view data, const std::function<bool(void*, std::uint32_t)>& send);
    void TakeBack(const void* buffer);

    Library library_;
    Listener listener_;
    SPluginLoadInfo loadInfo_{};
    std::thread reader_;

    mutable std::mutex mutex_;
    std::map<const void*, std::vector<char>> lent_;
    int strayReleases_ = 0;
};

/// The payload of a log line or a document, without a terminating zero.
std::string_view TextOf(const SHostRecord& record);

}  // namespace sim
