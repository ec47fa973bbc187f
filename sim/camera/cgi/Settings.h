#pragma once

#include <string>
#include <string_view>

#include "camera/http/HttpMessages.h"

namespace sim {

/// The keys and values of one submenu, in the order in which they were first set.
class Settings {
public:
    /// Empty when absent.
    std::string Get(std::string_view key) const;
    /// An empty value removes the key.
    void Set(const std::string& key, const std::string& value);
    void RemoveAll(std::string_view keyPrefix);
    Fields All(std::string_view keyPrefix = {}) const;

private:
    Fields fields_;
};

/// One line for each field, ended by CR LF.
std::string FormatLines(const Fields& fields, char separator, std::string_view keyPrefix = {});

/// "Channel.2.name"
std::string ChannelKey(int channel, std::string_view name = {});

}  // namespace sim
