#include "common/KeyValueStore.h"

#include "common/Text.h"

namespace KORVELPI {
namespace {

constexpr const char* kInvalid = "_invalid_";
constexpr const char* kAnyValue = "*";

}  // namespace

KeyValueStore::KeyValueStore(std::span<const std::string_view> definitions) : validating_(true) {
    for (const std::string_view definition : definitions) {
        // Empty parts stay: "tcp, udp" allows the empty value too.
        const auto parts = Split(definition, ":, |");
        definitions_[std::string(parts.front())] = std::set<std::string>(parts.begin() + 1, parts.end());
    }
}

void KeyValueStore::ParseQuery(std::string_view text) {
    values_.clear();
    invalidValueSeen_ = false;
    for (const std::string_view token : Split(text, "&#")) {
        const auto parts = Split(token, "=");
        if (parts.size() != 2) continue;
        const std::string name = ToLower(parts[0]);
        std::string value = ToLower(parts[1]);
        if (validating_) {
            const auto allowed = definitions_.find(name);
            if (allowed == definitions_.end()) continue;
            if (!allowed->second.contains(kAnyValue) && !allowed->second.contains(value)) {
                value = kInvalid;
                invalidValueSeen_ = true;
            }
        }
        values_[name] = std::move(value);
    }
}

std::string KeyValueStore::Get(std::string_view name) const {
    std::string value;
    TryGet(name, value);
    return value;
}

KeyValueStore::Status KeyValueStore::TryGet(std::string_view name, std::string& value) const {
    const auto entry = values_.find(name);
    if (entry == values_.end()) return Status::Absent;
    if (entry->second == kInvalid) return Status::Invalid;
    value = entry->second;
    return Status::Found;
}

KeyValueStore::Status KeyValueStore::Set(const std::string& name, const std::string& value) {
    return values_.insert_or_assign(name, value).second ? Status::Inserted : Status::Replaced;
}

KeyValueStore::Status KeyValueStore::Erase(const std::string& name) {
    return values_.erase(name) != 0 ? Status::Erased : Status::NothingErased;
}

std::string KeyValueStore::ToString() const {
    std::string text;
    for (const auto& [name, value] : values_) {
        if (value != kInvalid) text.append("#").append(name).append("=").append(value);
    }
    return text;
}

}  // namespace KORVELPI
