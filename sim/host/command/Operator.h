#pragma once

#include <chrono>
#include <set>
#include <string>

#include "host/Document.h"
#include "host/Host.h"
#include "host/command/Arguments.h"

namespace sim {

/// Does to the camera of the command line what a person at the recorder would: adds it, switches on the streams that
/// it turns out to have, and tries the joystick. Main thread only.
class Operator {
public:
    /// Adds the camera.
    Operator(Host& host, const HostArguments& arguments);
    /// Never leaves the camera turning.
    ~Operator();
    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;

    void Look(const Element& status, bool hasVideo);

private:
    enum class Pan { Wanted, Turning, Done };

    /// `parent` is the device or one of its contexts.
    std::string EnableChannels(const Element& parent);
    void StartPan(const Element& device);
    void StopPan();
    void SendPtz(int opcode, int speed);

    Host& host_;
    const bool allStreams_;
    std::set<std::string> enabled_;  ///< The IDs of the channels that have been asked for.
    Pan pan_;
    std::chrono::steady_clock::time_point panEnd_;
};

}  // namespace sim
