#pragma once

#include <korvelpi/korvelpi.h>

#include <map>
#include <mutex>
#include <string>

#include "host/Document.h"

namespace sim {

/// Prints what the driver says about its cameras, as a recorder would show it, and keeps the latest status. That is
/// never printed: it holds the passwords. Any thread.
class Reporter {
public:
    /// Log lines below `logLevel` are printed only when verbose.
    Reporter(bool verbose, int logLevel) : verbose_(verbose), logLevel_(logLevel) {}

    void Hear(const SHostRecord& record);
    Element Status() const;

private:
    void OnStatus(std::string_view text);
    void OnDeviceEvent(const Element& device);
    /// Prints a state that differs from the last one of its subject; at first every subject is off.
    void ShowSwitch(const std::string& subject, bool on);

    const bool verbose_;
    const int logLevel_;
    mutable std::mutex mutex_;
    std::string status_;
    std::map<std::string, std::string> identities_;
    std::map<std::string, bool> switches_;
};

}  // namespace sim
