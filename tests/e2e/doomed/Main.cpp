/// A host that dies by SIGKILL. It runs the driver on the files of the working directory until a backfill is being
/// written, then has it save without pause by switching device 2 off and on. It logs to host.log.
///
///     doomed_host <microseconds from then to the kill>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "host/Document.h"
#include "host/Host.h"
#include "host/Reservations.h"

namespace {

using namespace std::chrono_literals;

class DoomedHost {
public:
    DoomedHost() {
        host_.Open();
        host_.StartReading();
        Enable(true);
    }

    /// The search for recordings starts after a delay. The clock never runs so fast that device 1 would seem silent.
    [[nodiscard]] bool RunUntilWriting() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (; !writing_; std::this_thread::sleep_for(1ms)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (found_ || !pictureCame_.exchange(false)) continue;
            host_.Exports().Find<void(std::int64_t)>("AdvanceClock")(std::chrono::nanoseconds(3s).count());
        }
        return true;
    }

    [[noreturn]] void KeepSaving() {
        for (bool enable = false;; enable = !enable) {
            Enable(enable);
            while (host_.LentBuffers() != 0) std::this_thread::sleep_for(100us);
        }
    }

private:
    void Enable(bool enable) {
        host_.Configure(sim::DevicesConfiguration(enable ? R"(<Device Number="2" Enabled="1"/>)"
                                                         : R"(<Device Number="2" Enabled="0"/>)"));
    }

    void Hear(const SHostRecord& record) {
        if (const auto answer = disk_.Hear(record)) host_.Command(*answer);
        if (record.kind == EHostRecordKind::Video && record.source == (kPluginId | 1 << 8)) pictureCame_ = true;
        if (record.kind != EHostRecordKind::Log) return;

        const std::string_view line = sim::TextOf(record);
        if (line.find("RimVault found") != line.npos) found_ = true;
        if (line.find("open PS file") != line.npos) writing_ = true;
        const std::lock_guard lock(mutex_);
        log_ << line << std::endl;
    }

    sim::Reservations disk_{std::filesystem::current_path() / "recordings"};
    std::mutex mutex_;
    std::ofstream log_{"host.log", std::ios::app};
    std::atomic<bool> pictureCame_ = false;
    std::atomic<bool> found_ = false;
    std::atomic<bool> writing_ = false;
    sim::Host host_{CLOCKED_LIBRARY, [this](const SHostRecord& record) { Hear(record); }};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::chrono::microseconds life(std::stol(argv[1]));
    DoomedHost host;
    if (!host.RunUntilWriting()) return 1;

    const std::jthread killer([life] {
        std::this_thread::sleep_for(life);
        std::raise(SIGKILL);
    });
    host.KeepSaving();
}
