#include "models/events/Ordex2EventParser.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <utility>

#include "analytics/EventStatus.h"
#include "models/events/Boundary.h"

namespace KORVELPI::ordex2 {

namespace {

struct SSpecialInput {
    std::uint32_t number;
    std::string_view key;
};

// Looked for whatever the capability record says of them.
constexpr std::array kSpecialInputs = {SSpecialInput{kCallButtonInput, "Channel.0.CallRequest="},
                                       SSpecialInput{kProximitySensorInput, "Channel.0.ProximitySensor="},
                                       SSpecialInput{kTamperSwitchInput, "Channel.0.TamperingSwitch="}};

}  // namespace

CEventParser::CEventParser(IEventSink& sink, std::vector<EnabledEventsByChannel> discovery,
                           const std::uint32_t& alarmInputCount, ipcam::IChannelObserver& observer)
    : sink_(sink),
      discovery_(std::move(discovery)),
      alarmInputCount_(alarmInputCount),
      observer_(observer),
      splitter_(kBoundaryLine, [this](std::string_view part) { OnData(part); }) {}

CEventParser::~CEventParser() {
    sink_.ResetStates();
}

void CEventParser::OnStreamData(std::string_view bytes) {
    ++chunkCount_;
    splitter_.Feed(bytes);
}

void CEventParser::OnData(std::string_view part) {
    ++partCount_;
    for (const SEventState& event : ParseEventStatusText(discovery_, part)) {
        const int source = static_cast<int>(event.Channel);
        const bool reported = event.State == EEventState::True || event.State == EEventState::False;
        if (source >= 0 && !event.Name.empty() && reported) {
            sink_.OnAnalyticEvent(source, event.Name, event.State == EEventState::True);
        }
    }
    FollowInputCount();
    for (const auto& [number, key] : inputKeys_) ReportInput(number, key, part);
    for (const auto& [number, key] : kSpecialInputs) ReportInput(number, key, part);
    sink_.SetConnected(chunkCount_, partCount_);
}

void CEventParser::ReportInput(std::uint32_t number, std::string_view key, std::string_view part) {
    const std::size_t found = part.find(key);
    if (found != std::string_view::npos) sink_.OnInputState(number, part.substr(found + key.size()).starts_with('T'));
}

// A view that failed at the connection and answered later brings the count while the stream is already open.
void CEventParser::FollowInputCount() {
    const std::uint32_t count = std::min(alarmInputCount_, kMaxAlarmNumber);
    if (inputKeys_.size() > count) inputKeys_.resize(count);
    for (auto number = static_cast<std::uint32_t>(inputKeys_.size()) + 1; number <= count; ++number) {
        inputKeys_.push_back({number, fmt::format("AlarmInput.{}=", number)});
    }
}

void CEventParser::ResetPart() {
    splitter_.Clear();
    reconnectPending_ = true;
    sink_.ResetStates();
}

void CEventParser::OnNetworkError(ipcam::EScheme scheme, std::string_view request, bool reopen, int code,
                                  std::string_view text) {
    ResetPart();
    observer_.OnNetworkError(scheme, request, reopen, code, text);
}

void CEventParser::OnHeaders(const std::vector<std::string>& lines, std::string_view request) {
    observer_.OnHeaders(lines, request);
}

void CEventParser::OnConnected(ipcam::EScheme scheme, std::string_view request) {
    if (std::exchange(reconnectPending_, false)) observer_.Log("metadata stream has been reconnected.");
    observer_.OnConnected(scheme, request);
}

void CEventParser::OnDisconnected() {
    ResetPart();
    observer_.OnDisconnected();
}

void CEventParser::Log(std::string_view text) {
    observer_.Log(text);
}

void CEventParser::SetName(const std::string& name) {
    observer_.SetName(name);
}

}  // namespace KORVELPI::ordex2
