/// Files that survive a crash or a full disk in the middle of a save. A save goes through "<name>.pending".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class TiXmlDocument;

namespace KORVELPI {

/// Keeps other threads of the process from loading or saving the same name.
class XmlFileLock {
public:
    explicit XmlFileLock(std::string name);
    ~XmlFileLock();
    XmlFileLock(const XmlFileLock&) = delete;
    XmlFileLock& operator=(const XmlFileLock&) = delete;

private:
    std::string name_;
};

/// Replaces the file as a whole or not at all. Returns what went wrong, if anything.
[[nodiscard]] std::optional<std::string> SaveTextFile(const std::string& name, std::string_view text);

/// Offers `parse` the side file of an interrupted save, which takes the file's place when it is accepted, and
/// otherwise the file itself. False when neither exists and is accepted.
bool LoadTextFile(const std::string& name, const std::function<bool(std::string_view)>& parse);

[[nodiscard]] std::optional<std::string> SaveFile(const TiXmlDocument& document, const std::string& name);
/// Only a well-formed document with a root element counts.
bool LoadFile(TiXmlDocument& document, const std::string& name);

}  // namespace KORVELPI
