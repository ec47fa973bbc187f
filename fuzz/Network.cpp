/*
 * Keeps the script's answers for the simulated cameras and hands them to the calls that ask. Take
 * sorts the steps by verb; Head and Body then search them by URL, while NextRtsp walks its list
 * with a position that each caller keeps. The latest Network built is the current one, and Current
 * needs it alive.
 */
#include "fuzz/Network.h"

#include <algorithm>
#include <utility>

#include "common/Text.h"

namespace fuzz {
namespace {

Network* current = nullptr;

// Searches from the back, so a later step overrides an earlier one for the same URL.
std::string_view Match(const std::vector<const Step*>& steps, std::string_view url, std::string_view fallback) {
    const auto latest = std::find_if(steps.rbegin(), steps.rend(),
                                     [url](const Step* step) { return KORVELPI::Contains(url, step->argument); });
    return latest == steps.rend() ? fallback : (*latest)->Text();
}

}  // namespace

Network::Network() {
    current = this;
}

Network::~Network() {
    current = nullptr;
}

Network& Network::Current() {
    return *current;
}

bool Network::Take(const Step& step) {
    if (step.verb == "head") {
        heads_.push_back(&step);
    } else if (step.verb == "reply") {
        replies_.push_back(&step);
    } else if (step.verb == "rtsp") {
        rtsp_.push_back(&step);
    } else {
        return false;
    }
    return true;
}

bool Network::TakeActivity() {
    return std::exchange(active_, false);
}

std::string_view Network::Head(std::string_view url) const {
    return Match(heads_, url, "HTTP/1.1 200 OK\r\n\r\n");
}

std::string_view Network::Body(std::string_view url) const {
    return Match(replies_, url, "");
}

// Notes activity only when a step is handed out, so an exhausted script lets the driver settle.
const Step* Network::NextRtsp(std::size_t& position) {
    if (position == rtsp_.size()) return nullptr;
    NoteActivity();
    return rtsp_[position++];
}

}  // namespace fuzz
