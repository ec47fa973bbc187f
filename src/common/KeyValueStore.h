#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace KORVELPI {

/// The protocol options of a device address ("#transport=tcp#bank=2"), checked against what each option allows.
class KeyValueStore {
public:
    enum class Status { NothingErased, Invalid, Absent, Found, Inserted, Replaced, Erased };

    /// Accepts every name and value.
    KeyValueStore() = default;
    /// Each definition is "name:value,value"; the value "*" allows any.
    explicit KeyValueStore(std::span<const std::string_view> definitions);

    /// Replaces the values. Unknown names are skipped; a value that is not allowed marks its option invalid.
    void ParseQuery(std::string_view text);
    /// Whether the last ParseQuery met a value that is not allowed.
    bool InvalidValueSeen() const { return invalidValueSeen_; }

    /// Empty when the option is absent or invalid.
    std::string Get(std::string_view name) const;
    /// Invalid, Absent or Found; `value` is written only for Found.
    Status TryGet(std::string_view name, std::string& value) const;
    Status Set(const std::string& name, const std::string& value);
    Status Erase(const std::string& name);

    /// The valid options sorted by name, so that equal stores give equal texts.
    std::string ToString() const;

private:
    std::map<std::string, std::string, std::less<>> values_;
    std::map<std::string, std::set<std::string>> definitions_;
    bool validating_ = false;
    bool invalidValueSeen_ = false;
};

}  // namespace KORVELPI
