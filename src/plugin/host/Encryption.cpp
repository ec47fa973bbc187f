#include "plugin/host/Encryption.h"

#include <algorithm>

#include "plugin/host/HostRecords.h"
#include "plugin/host/Log.h"
#include "plugin/host/PluginSettings.h"

namespace ipPlugin {
namespace {

constexpr std::size_t kSmallestBuffer = 512;
constexpr int kAttempts = 2;

/// What differs between the two exchanges. Support staff search logs for these texts, spelling included.
struct Exchange {
    EHostRecordType type;
    const char* hostError;
    const char* resizing;
    const char* exhausted;
    const char* badResult;
};

constexpr Exchange kEncryption{EHostRecordType::Text, "encryption error: ", "Resizing encryption buffer: ",
                               "Encryption Failure, reached max attempts", "encryption failure"};
constexpr Exchange kDecryption{EHostRecordType::Decryption, "decyrption error: ", "Resizing decryption buffer: ",
                               "Decryption Failure, reached max attempts", "decryption failure"};

std::optional<std::string> AskHost(const Exchange& exchange, std::string_view data) {
    std::size_t size = data.size() < kSmallestBuffer ? kSmallestBuffer : 2 * data.size();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string buffer(data);
        buffer.resize(std::max(size, data.size()));
        SHostRecord record = MakeRecord(EHostRecordKind::Encryption, exchange.type, buffer.data(), buffer.size());
        record.media.mark = kHostMediaHeaderMark;
        record.media.value = data.size();

        const std::int32_t answer = HostCallback(record);
        if (answer < 0) {
            Log(LogLevel::Error, "%s%d", exchange.hostError, answer);
            return std::nullopt;
        }
        if (answer == 0) {
            if (record.media.value <= buffer.size()) return buffer.substr(0, record.media.value);
            Log(LogLevel::Error, "%s", exchange.badResult);
            return std::nullopt;
        }
        Log(LogLevel::Error, "%s%d", exchange.resizing, answer);
        size = static_cast<std::size_t>(answer);
    }
    Log(LogLevel::Error, "%s", exchange.exhausted);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Encrypt(std::string_view plain) {
    return AskHost(kEncryption, Settings().passwordMarker + std::string(plain));
}

std::optional<std::string> Decrypt(std::string_view encrypted) {
    const auto marked = AskHost(kDecryption, encrypted);
    if (!marked) return std::nullopt;
    const std::string& marker = Settings().passwordMarker;
    if (marked->starts_with(marker)) return marked->substr(marker.size());
    Log(LogLevel::Error, "%s", kDecryption.badResult);
    return std::nullopt;
}

}  // namespace ipPlugin
