#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "fuzz/Script.h"

namespace fuzz {

/// Is every camera while it lives. The program has stand-ins for libcurl (Curl.cpp), the resolver and the socket
/// calls (System.cpp), so nothing leaves the process, whatever address an input names.
class Network {
public:
    Network();
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    /// Takes the steps that say how the cameras answer, which must outlive it; false for any other step.
    ///   reply <text>  the body for URLs that contain the text; the latest step that matches counts
    ///   head <text>   likewise the status line and the headers; "200 OK" without one
    ///   rtsp          what each RTSP connection or tunnel receives next, one a pass; an empty one hangs up
    bool Take(const Step& step);

    /// Whether anything was asked or answered since the last call.
    bool TakeActivity();

    /// For the calls that it stands in for.
    static Network& Current();
    std::string_view Head(std::string_view url) const;
    std::string_view Body(std::string_view url) const;
    /// The step at `position`, which moves on; null when there is none.
    const Step* NextRtsp(std::size_t& position);
    void NoteActivity() { active_ = true; }

private:
    std::vector<const Step*> heads_;
    std::vector<const Step*> replies_;
    std::vector<const Step*> rtsp_;
    bool active_ = false;
};

}  // namespace fuzz
