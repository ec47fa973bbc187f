#include "plugin/host/Log.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "plugin/host/HostRecords.h"

namespace ipPlugin {

void Log(LogLevel level, const char* format, ...) noexcept {
    std::array<char, 512> text{};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);

    // The host expects the terminating zero to be counted.
    const std::size_t length = std::strlen(text.data()) + 1;
    SHostRecord record = MakeRecord(EHostRecordKind::Log, EHostRecordType::Text, text.data(), length);
    record.media.value = static_cast<std::uint64_t>(level);
    HostCallback(record);
}

}  // namespace ipPlugin
