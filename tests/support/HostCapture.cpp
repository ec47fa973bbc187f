/*
 * Registers a static callback with the plugin's host layer and files a copy of each record it
 * gets, which the query methods then filter by kind. The callback has no object of its own, so it
 * finds the live capture through one global pointer; hence one capture at a time. A mutex guards
 * the list, as records may arrive while a test reads it.
 */
#include "support/HostCapture.h"

#include <algorithm>
#include <span>

#include "common/Text.h"
#include "plugin/host/HostRecords.h"

namespace test {
namespace {

HostCapture* current = nullptr;

std::int32_t FlipEveryBit(SHostRecord& record) {
    // An encryption record gives its payload size in `media.value`. The bytes change in place, and
    // a second pass restores them.
    for (std::byte& byte : std::span(static_cast<std::byte*>(record.payload), record.media.value)) byte = ~byte;
    return 0;
}

}  // namespace

HostCapture::HostCapture() : onEncryption(FlipEveryBit) {
    // The pointer is set before the callback is registered, and the destructor goes the other way
    // round, because Callback follows it without a check.
    current = this;
    ipPlugin::SetHostCallback(Callback);
}

HostCapture::~HostCapture() {
    ipPlugin::SetHostCallback(nullptr);
    current = nullptr;
}

std::vector<HostCapture::Record> HostCapture::Records(EHostRecordKind kind) const {
    const std::lock_guard lock(mutex_);
    std::vector<Record> records;
    std::ranges::copy_if(records_, std::back_inserter(records), [&](const Record& r) { return r.kind == kind; });
    return records;
}

std::vector<std::string> HostCapture::Events() const {
    std::vector<std::string> texts;
    for (const Record& record : Records(EHostRecordKind::Event)) texts.push_back(record.data);
    return texts;
}

std::vector<std::string> HostCapture::Logs(std::optional<LogLevel> level) const {
    std::vector<std::string> lines;
    for (const Record& record : Records(EHostRecordKind::Log)) {
        if (level && record.media.value != static_cast<std::uint64_t>(*level)) continue;
        // The last byte that the length counts is not part of the line.
        lines.push_back(record.data.substr(0, record.length - 1));
    }
    return lines;
}

int HostCapture::CountLogs(std::string_view text, std::optional<LogLevel> level) const {
    return static_cast<int>(
        std::ranges::count_if(Logs(level), [&](const std::string& line) { return KORVELPI::Contains(line, text); }));
}

void HostCapture::Clear() {
    const std::lock_guard lock(mutex_);
    records_.clear();
}

std::int32_t HostCapture::Callback(SHostRecord* record, std::uint64_t /*unused*/) {
    {
        // The copy is taken before the answer, so an encryption record is kept as it was before
        // the cipher changed it. The lock ends with this block, so `onEncryption` may itself call
        // Records or Clear, which take the same mutex.
        const std::lock_guard lock(current->mutex_);
        const auto* payload = static_cast<const char*>(record->payload);
        current->records_.push_back({*record, std::string(payload, payload + record->length)});
    }
    return record->kind == EHostRecordKind::Encryption ? current->onEncryption(*record) : 0;
}

}  // namespace test
