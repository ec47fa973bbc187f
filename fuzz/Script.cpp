/*
 * Cuts a text into steps at its marker lines, and keeps the steps of each scene file in a map
 * after the first read.
 */
#include "fuzz/Script.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "common/Text.h"
#include "support/TempDir.h"

namespace fuzz {
namespace {

constexpr std::string_view kMarker = "\n@@ ";
constexpr std::size_t kMaxSteps = 100;
constexpr int kLongestWaitMs = 3'600'000;

}  // namespace

std::chrono::milliseconds Step::Time() const {
    return std::chrono::milliseconds(std::clamp(KORVELPI::ParseLeadingInt(argument).value_or(0), 0, kLongestWaitMs));
}

Script ParseScript(std::string_view text) {
    Script script;
    // The first step has no line feed before it, so only the 3 bytes of "@@ " go, and they are not
    // checked.
    text.remove_prefix(std::min(text.size(), kMarker.size() - 1));
    while (!text.empty() && script.size() < kMaxSteps) {
        const std::string_view step = text.substr(0, text.find(kMarker));
        text.remove_prefix(std::min(text.size(), step.size() + kMarker.size()));
        const auto [line, body] = KORVELPI::SplitAt(step, '\n');
        const auto [verb, argument] = KORVELPI::SplitAt(line, ' ');
        script.push_back({std::string(verb), std::string(argument), {body.begin(), body.end()}});
    }
    return script;
}

const Script& Scene(const std::string& name) {
    static std::map<std::string, Script> scenes;
    Script& scene = scenes[name];
    // An empty result is read again next time. References handed out stay valid, since map nodes
    // do not move.
    if (scene.empty()) scene = ParseScript(test::ReadFile(FUZZ_FOLDER "/scenes/" + name));
    if (scene.empty()) throw std::runtime_error("there is no scene " + name);
    return scene;
}

}  // namespace fuzz
