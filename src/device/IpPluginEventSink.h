#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/IEventSink.h"

class CDevice;

namespace KORVELPI {

struct SEventStatistics {
    std::uint64_t motion = 0;
    std::uint64_t analytics = 0;
    std::uint64_t packets = 0;
    std::uint64_t messages = 0;
    std::uint64_t alarmsIn = 0;
    std::uint64_t alarmsOut = 0;
    std::uint64_t disconnects = 0;
};

/// Turns the states that a device's event stream reports into host events, once for each change. The device makes
/// a new one for every connection.
class CIpPluginEventSink final : public IEventSink {
public:
    explicit CIpPluginEventSink(CDevice& device) : device_(device) {}

    void OnAnalyticEvent(int source, std::string_view name, bool active) override;
    void OnInputState(std::uint32_t number, bool active) override;
    void OnOutputState(std::uint32_t number, bool active) override;
    std::optional<bool> GetInputState(std::uint32_t number) const override;
    std::optional<std::uint32_t> LookupValue(std::uint32_t triggerType) const override;
    void SetConnected(std::uint64_t packets, std::uint64_t messages) override;
    void ResetStates() override;
    void Log(LogLevel level, std::string_view text) override;

    bool IsConnected() const { return connected_; }
    const SEventStatistics& Statistics() const { return statistics_; }

private:
    /// The camera chooses the channel numbers and names; the states of further sources are passed on unfiltered.
    static constexpr std::size_t kMaxSources = 4096;

    struct SourceState {
        int source;
        std::string name;
        bool active;
    };
    using AlarmStates = std::array<std::optional<bool>, kMaxAlarmNumber>;

    /// These two return whether the state is news.
    bool Remember(int source, std::string_view name, bool active);
    static bool Remember(AlarmStates& states, std::uint32_t number, bool active);
    void PostRuleAlarm(std::uint32_t ruleKey, bool active);

    CDevice& device_;
    std::vector<SourceState> sources_;
    AlarmStates inputStates_;
    AlarmStates outputStates_;
    SEventStatistics statistics_;
    bool connected_ = false;
};

}  // namespace KORVELPI
