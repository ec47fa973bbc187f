#pragma once

#include <korvelpi/korvelpi.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/host/Log.h"

namespace test {

/// Is the host's callback while it lives, for tests that call below the exports. Keeps a copy of every record.
class HostCapture {
public:
    struct Record : SHostRecord {
        std::string data;  ///< The payload.
    };

    HostCapture();
    ~HostCapture();

    std::vector<Record> Records(EHostRecordKind kind) const;
    /// The texts of the event documents.
    std::vector<std::string> Events() const;
    std::vector<std::string> Logs(std::optional<LogLevel> level = {}) const;
    /// How many log lines contain the text.
    int CountLogs(std::string_view text, std::optional<LogLevel> level = {}) const;
    void Clear();

    /// Answers encryption requests; at first with a cipher that flips every bit.
    std::function<std::int32_t(SHostRecord&)> onEncryption;

private:
    static std::int32_t Callback(SHostRecord* record, std::uint64_t unused);

    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

}  // namespace test
