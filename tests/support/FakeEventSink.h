/*
 * Keeps what the code under test reports in plain containers that a test reads directly. The
 * analytic, input and output callbacks share one private helper, so their lines stand in `reports`
 * in the order of the calls. Input states are also kept by number, so the sink answers a later
 * query with the state last reported.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "models/IEventSink.h"

namespace test {

/// Writes down every report, repeats included: "0 MotionDetection on", "input 2 off".
class FakeEventSink : public KORVELPI::IEventSink {
public:
    void OnAnalyticEvent(int source, std::string_view name, bool active) override {
        Note(std::to_string(source) + " " + std::string(name), active);
    }
    void OnInputState(std::uint32_t number, bool active) override {
        inputs[number] = active;
        Note("input " + std::to_string(number), active);
    }
    void OnOutputState(std::uint32_t number, bool active) override { Note("output " + std::to_string(number), active); }
    std::optional<bool> GetInputState(std::uint32_t number) const override {
        // An input that was never reported gives no value, which a caller can tell from one
        // reported as off.
        return inputs.contains(number) ? std::optional(inputs.at(number)) : std::nullopt;
    }
    std::optional<std::uint32_t> LookupValue(std::uint32_t) const override { return std::nullopt; }
    void SetConnected(std::uint64_t, std::uint64_t count) override { messages = count; }
    // Counts the call and leaves the kept inputs and reports as they were.
    void ResetStates() override { ++resets; }
    void Log(LogLevel, std::string_view text) override { logs.emplace_back(text); }

    std::vector<std::string> reports;
    std::vector<std::string> logs;
    std::map<std::uint32_t, bool> inputs;
    std::uint64_t messages = 0;
    int resets = 0;

private:
    void Note(const std::string& subject, bool active) { reports.push_back(subject + (active ? " on" : " off")); }
};

}  // namespace test
