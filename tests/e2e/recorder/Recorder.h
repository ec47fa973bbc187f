#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/Document.h"
#include "host/Host.h"
#include "host/Reservations.h"
#include "support/TempDir.h"

namespace test {

/// Waits in real time until the condition holds; false when `limit` ran out first.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds limit = std::chrono::seconds(30));

/// The library itself, as a host would get it.
std::filesystem::path ProductLibrary();

/// The stand-in host with the driver running in a fresh working directory, and all that it has been told.
/// At its end it checks that every buffer came back once, that no exception reached the main loop, and that no
/// password given to `Configure` was in a log line or is in a file.
class Recorder {
public:
    struct Frame : SHostRecord {
        std::string data;
        /// By the driver's clock, as the record came: just after the driver took the time for it, if it did.
        std::chrono::system_clock::time_point heard;
    };

    /// With Later, a test can prepare the working directory before it calls Start.
    enum class Starts { Now, Later };

    explicit Recorder(Starts starts = Starts::Now);
    ~Recorder();

    /// Load, Open and Read. What was recorded before is forgotten; the clock stays as far ahead as it was.
    void Start();
    /// Close, Unload and dlclose.
    void Stop();
    void Reload();

    sim::Host& Host() { return *host_; }
    const std::filesystem::path& Directory() const { return directory_.Path(); }
    /// Grants every request unless told otherwise, and remembers them across a reload.
    sim::Reservations& Disk() { return disk_; }

    /// Each takes `Device` elements and returns when the driver has acted on them.
    void Configure(std::string_view deviceElements);
    void Command(std::string_view deviceElements);
    /// Returns when the driver has handled all that was sent so far and has then made a whole pass.
    void Sync();
    /// Moves the driver's clock, then waits for a pass. The cameras and libcurl stay in real time.
    void Advance(std::chrono::nanoseconds step);
    /// Advance in steps, each followed by a little real time, until the condition holds or `total` has passed.
    [[nodiscard]] bool AdvanceUntil(const std::function<bool()>& done, std::chrono::seconds total,
                                    std::chrono::milliseconds step = std::chrono::seconds(1));
    /// The driver's wall time.
    std::chrono::system_clock::time_point Now() const { return std::chrono::system_clock::now() + ahead_.load(); }

    std::vector<std::string> Logs() const;
    /// How many log lines contain the text.
    int CountLogs(std::string_view text, std::optional<int> level = {}) const;
    /// By the driver's clock, when the first log line that contains the text came. One that comes while `Advance`
    /// moves the clock may show the time after the step.
    std::optional<std::chrono::system_clock::time_point> LoggedAt(std::string_view text) const;
    /// The texts of the records of one kind.
    std::vector<std::string> Documents(EHostRecordKind kind) const;
    /// The root of the latest status.
    sim::Element Status() const;
    sim::Element Device(int number) const;
    /// What the path (from the root) finds in all event documents, oldest first.
    std::vector<sim::Element> Events(std::string_view path) const;
    /// The video or audio of one host address.
    std::vector<Frame> Frames(EHostRecordKind kind, std::uint32_t address) const;
    std::size_t CountFrames(EHostRecordKind kind, std::uint32_t address) const;
    /// Forgets all but the latest status.
    void Clear();

    /// Set by a test that provokes an exception in the main loop.
    bool expectLoopErrors = false;
    /// Also hears every record, on the driver's thread. Set it before Start.
    sim::Host::Listener listener;

private:
    void Record(const SHostRecord& record);
    void NotePasswords(std::string_view configuration);
    void SearchForPasswords(std::string_view text, std::string_view place);
    void SearchFilesForPasswords();

    TempDir directory_;
    sim::Reservations disk_{directory_.Path() / "recordings"};
    mutable std::mutex mutex_;
    std::vector<Frame> records_;
    std::vector<std::string> loopErrors_;
    std::set<std::string> passwords_;
    std::set<std::string> passwordsShownIn_;
    /// Read on the driver's thread too.
    std::atomic<std::chrono::nanoseconds> ahead_{std::chrono::nanoseconds(0)};
    std::unique_ptr<sim::Host> host_;
};

}  // namespace test
