/*
 * Drives a driver's exports and routes what it sends back through one static callback. Data goes
 * out through Lend, which keeps a copy in lent_ until the driver refuses it or releases it through
 * the callback. The constructor loads, StartReading runs Read on a thread, and Close or Unload
 * joins that thread.
 */
#include "host/Host.h"

#include <atomic>
#include <span>
#include <stdexcept>

namespace sim {
namespace {

std::atomic<Host*> current{nullptr};

/// Stands in for a cipher, and protects nothing: it only makes sure that the stored form is not the clear one.
std::int32_t Scramble(SHostRecord& record) {
    // The key restarts in each call: 0xA5, then 0x3A (165 * 5 + 1 = 826, modulo 256). XOR undoes
    // itself, so a second call over the same bytes restores them.
    std::uint8_t key = 0xA5;
    for (std::uint8_t& byte : std::span(static_cast<std::uint8_t*>(record.payload), record.media.value)) {
        byte ^= key;
        key = static_cast<std::uint8_t>(key * 5 + 1);
    }
    return 0;
}

}  // namespace

Host::Host(const std::filesystem::path& library, Listener listener)
    : library_(library), listener_(std::move(listener)) {
    // Set before Load, so that a callback during Load already finds the host.
    current = this;
    const SHostLoadInfo info{.callback = Callback};
    if (library_.Load(&info, &loadInfo_) != 0) throw std::runtime_error("the driver's Load failed");
}

Host::~Host() {
    Close();
    Unload();
    current = nullptr;
}

void Host::StartReading() {
    // An earlier thread must have been joined: assigning to a joinable std::thread ends the
    // process.
    reader_ = std::thread(library_.Read);
}

void Host::Close() {
    // The call comes before the join, which lasts until Read returns. The joinable test lets Close
    // and Unload follow each other, or run without a reader.
    library_.Close();
    if (reader_.joinable()) reader_.join();
}

void Host::Unload() {
    library_.Unload();
    if (reader_.joinable()) reader_.join();
}

bool Host::Configure(std::string_view document) {
    return Lend(document, [this](void* buffer, std::uint32_t length) {
        const SHostIoctlRequest request{.type = kIoctlConfiguration, .length = length, .data = buffer};
        SHostIoctlResult result{};
        library_.IOCTL(&request, &result);
        return result.accepted == 1;
    });
}

bool Host::Write(std::uint64_t address, std::string_view data) {
    return Lend(data, [this, address](void* buffer, std::uint32_t length) {
        const SHostWriteRequest request{.length = length, .data = buffer, .address = address};
        SHostWriteResult result{};
        library_.Write(&request, &result);
        return result.accepted == 1;
    });
}

std::size_t Host::LentBuffers() const {
    const std::lock_guard lock(mutex_);
    return lent_.size();
}

int Host::StrayReleases() const {
    const std::lock_guard lock(mutex_);
    return strayReleases_;
}

std::int32_t Host::Callback(SHostRecord* record, std::uint64_t /*unused*/) {
    if (record->kind == EHostRecordKind::Encryption) return Scramble(*record);
    Host& host = *current;
    if (record->kind == EHostRecordKind::Release) {
        host.TakeBack(record->payload);
    } else {
        host.listener_(*record);
    }
    return 0;
}

bool Host::Lend(std::string_view data, const std::function<bool(void*, std::uint32_t)>& send) {
    // Exactly as long as the data, with no zero behind it, so that a sanitizer sees a driver that reads on.
    std::vector<char> copy(data.begin(), data.end());
    void* buffer = copy.data();
    {
        const std::lock_guard lock(mutex_);
        // Entered before send, since the driver may release the buffer while send still runs. The
        // lock is gone by then, because that release takes it too. Moving the vector keeps its
        // storage, so buffer stays valid.
        lent_.emplace(buffer, std::move(copy));
    }
    const bool accepted = send(buffer, static_cast<std::uint32_t>(data.size()));
    // The driver must not release a buffer that it refused: that release would count as stray.
    if (!accepted) TakeBack(buffer);
    return accepted;
}

void Host::TakeBack(const void* buffer) {
    const std::lock_guard lock(mutex_);
    if (lent_.erase(buffer) == 0) ++strayReleases_;
}

std::string_view TextOf(const SHostRecord& record) {
    std::string_view text(static_cast<const char*>(record.payload), record.length);
    if (text.ends_with('\0')) text.remove_suffix(1);
    return text;
}

}  // namespace sim
