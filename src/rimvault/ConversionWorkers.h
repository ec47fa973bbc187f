#pragma once

#include <functional>
#include <future>
#include <list>
#include <string>

namespace ipcam {

struct SConvertRequest;

/// Turns downloaded container files into recordings, each on a thread of its own. Its destructor waits for them,
/// so none outlives the library.
class ConversionWorkers {
public:
    /// Is called on the workers' threads.
    using LogError = std::function<void(const std::string& text)>;

    explicit ConversionWorkers(LogError logError) : logError_(std::move(logError)) {}

    /// The source is removed once its recording is whole on disk, and kept otherwise.
    void Start(const SConvertRequest& request);

private:
    LogError logError_;
    std::list<std::future<void>> workers_;
};

}  // namespace ipcam
