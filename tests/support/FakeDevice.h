/// A device and its inputs for testing models and contexts: plain state, and a queue of requests that the test answers.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "context/profiles/ProfileParsers.h"
#include "device/records/DeviceCapabilities.h"
#include "device/records/ReplyFormats.h"
#include "ipcam/http/DeviceCredentials.h"
#include "ipcam/http/DeviceEndpoint.h"
#include "ipcam/http/HttpResponse.h"
#include "models/IKorvelDevice.h"
#include "models/IKorvelInput.h"
#include "models/PtzState.h"

namespace test {

// An input that stores what it is told and gives it back. The setters with a result return true
// only when the value differs from the stored one. FakeDevice writes the backlight, mask and audio
// fields directly.
struct FakeInput : IKorvelInput {
    using Levels = KORVELPI::ordex2::SImageEnhancement;

    explicit FakeInput(std::uint32_t input) : ptz(input) {}

    std::uint32_t GetNumber() const override { return ptz.inputNumber; }
    int GetRotation() const override { return rotation; }
    void SetRotation(int degrees) override { rotation = degrees; }
    FlipMode GetMirrorMode() const override { return mirrorMode; }
    // The exchange stores the new value and yields the old one for the comparison, so setting the
    // same mode twice returns true, then false.
    bool SetMirrorMode(FlipMode mode) override { return std::exchange(mirrorMode, mode) != mode; }
    // Only the first set of levels is stored and compared; the second is ignored.
    bool UpdateImageLevels(const Levels& values, const Levels&) override {
        return std::exchange(levels, values) != values;
    }
    void SetMotionWindows(const MotionWindows& list) override { windows = list; }
    // The names replace the earlier list whatever kind of update is given, and the kind is kept
    // beside them for the test to check.
    void UpdateAnalyticMetadata(const std::vector<std::string>& names, KORVELPI::ERuleUpdate update) override {
        eventNames = names;
        ruleUpdate = update;
    }
    void SetEventProfile(int number) override { eventProfile = number; }
    void SetRecordProfile(int number) override { recordProfile = number; }
    int GetRecordProfile() const override { return recordProfile; }

    KORVELPI::CPtzState ptz;
    int rotation = 0;
    FlipMode mirrorMode = 0;
    Levels levels;
    SBacklightState backlight;
    SMaskRect mask;
    MotionWindows windows;
    std::vector<std::string> eventNames;
    KORVELPI::ERuleUpdate ruleUpdate{};
    // -1 means that no profile has been set yet.
    int eventProfile = -1;
    int recordProfile = -1;
    bool audioOutAvailable = false;
};

// The MakeRequest overloads wrap their handlers step by step into one that takes the whole
// response, and the first overload queues it. Nothing is sent: a request stays open until the test
// calls Answer or Complete, which runs the handler on the spot. The other calls read or write the
// public fields, which a test fills beforehand and checks afterwards.
class FakeDevice : public IKorvelDevice {
public:
    using ReplyMap = KORVELPI::ReplyMap;

    // Input 0 is there from the start, as for a device with a single channel.
    FakeDevice() { inputs.try_emplace(0, 0); }

    /// Completes the oldest open request that contains `part`, and returns its handler's result. Unlike the real
    /// device it lets the handler's exceptions through; it throws itself when there is no such request.
    bool Answer(std::string_view part, std::string_view body, int httpStatus = ipcam::http::kOk) {
        return Complete(part, {.httpStatus = httpStatus, .body = body});
    }
    bool Complete(std::string_view part, const ipcam::HttpResponseData& response) {
        // Matches any part of the text, and the oldest match wins, so two equal requests are
        // answered in the order they were made.
        const auto found = std::ranges::find_if(open_, [&](const Open& open) { return open.first.find(part) != npos; });
        if (found == open_.end()) throw std::logic_error("no open request contains " + std::string(part));
        // The handler is taken out and its entry erased before the call, because it may make new
        // requests. These would change the queue and invalidate the iterator, and the answered
        // request must no longer count as open.
        const ResponseHandler handler = std::move(found->second);
        open_.erase(found);
        return handler(response);
    }
    /// The requests since the last call.
    std::vector<std::string> TakeRequests() { return std::exchange(requests, {}); }

    void MakeRequest(std::string request, ResponseHandler handler) override {
        // An empty request is dropped along with its handler, so it neither shows up in the record
        // nor keeps the queue busy.
        if (request.empty()) return;
        // The text goes into two lists: this one is the record that TakeRequests empties, the
        // other holds what still waits for an answer. Emptying the record leaves open requests
        // answerable.
        requests.push_back(request);
        open_.emplace_back(std::move(request), std::move(handler));
    }
    // The body handler runs only on a success status. Any other status goes to the failure
    // handler, if there is one, and the result is then false.
    void MakeRequest(std::string request, BodyHandler handler, FailureHandler onFailure = {}) override {
        MakeRequest(std::move(request), [=](const ipcam::HttpResponseData& response) {
            if (ipcam::http::IsSuccess(response.httpStatus)) return handler(response.body);
            if (onFailure) onFailure(response.httpStatus);
            return false;
        });
    }
    // Parses the body into a fresh map for each answer. It goes through the body overload, so a
    // failed request is never parsed.
    void MakeRequest(std::string request, MapHandler handler, char format, FailureHandler onFailure = {}) override {
        const auto parse = [=](std::string_view body) {
            ReplyMap reply;
            KORVELPI::ParseKeyValueResponse(body, format, reply);
            return handler(reply);
        };
        MakeRequest(std::move(request), parse, std::move(onFailure));
    }
    // Recorded but never opened, so it cannot be answered and does not make the queue busy.
    void MakeAlarmRequest(std::string request) override {
        if (!request.empty()) requests.push_back(std::move(request));
    }
    // The list is parsed when the answer comes, with the channel setup of that moment, and
    // replaces the earlier profiles. The handler's result is the caller's notify flag, whatever
    // the body held.
    void MakeProfileRequest(std::string request, char separator, bool notify, ProfileParser parser) override {
        MakeRequest(std::move(request), [=, this](std::string_view body) {
            profiles = KORVELPI::ParseVideoProfileList(IsMultiChannel(), body, separator, parser);
            return notify;
        });
    }
    bool IsRequestQueueBusy() const override { return !open_.empty(); }
    KORVELPI::CHttpSession* GetSession() override { return session; }

    std::uint32_t GetNumber() const override { return 1; }
    bool IsDisabled() const override { return disabled; }
    void StartRetrieve(const ipcam::RetrieveOperationPtr&) override {}
    void SetBackfillPath(const ipcam::RetrieveOperationPtr&) override {}
    void Log(LogLevel, std::string_view text) override { logs.emplace_back(text); }

    std::optional<std::uint32_t> GetInputOfChannel(std::uint32_t channel) const override {
        // With bank 1, channel 5 is input 1. A channel below the bank wraps round to a huge
        // unsigned number, which is not among the inputs, so the result is empty.
        const std::uint32_t input = channel - 4 * bank;
        return inputs.contains(input) ? std::optional(input) : std::nullopt;
    }
    // Depends on the number of inputs alone: false with just input 0, true once a second one
    // exists.
    bool IsCgiVersionAtLeast() const override { return inputs.size() > 1; }
    std::uint64_t EstimateRecordingBytes(std::uint32_t, std::chrono::seconds) const override { return 0; }
    std::shared_ptr<ipcam::IDownloadChannel> CreateDownloadChannel(std::uint32_t) override { return nullptr; }
    void ReleaseDownloadChannel() override {}

    const ipcam::SDeviceEndpoint& GetEndpoint() const override { return endpoint; }
    const ipcam::SDeviceCredentials& GetCredentials() const override { return credentials; }
    bool IsHttps() const override { return https; }
    std::uint16_t GetRtspPort() const override { return rtspPort; }
    bool HasTimezoneOption() const override { return false; }
    bool IsFirstConnect() const override { return firstConnect; }
    // Only stores the step, so the test decides when to run it. Setting a step again replaces its
    // function.
    void SetConnectStep(EConnectStep step, std::function<void()> run) override { steps[step] = std::move(run); }
    void PostRestart() override { ++postedRestarts; }
    void ScheduleRestart() override { ++scheduledRestarts; }
    void SetStatusChanged() override { statusChanged = true; }
    CBaseModel* GetModel() override { return model; }
    KORVELPI::IEventSink* GetEventSink() override { return sink; }
    ipcam::IRimVaultEventSink* GetRimVaultEventSink() override { return engine; }

    KORVELPI::SDeviceCapabilities& GetCapabilities() override { return capabilities; }
    KORVELPI::SStreamCapabilities& GetStreamCapabilities() override { return streams; }
    std::shared_ptr<KORVELPI::CPtzCapabilities>& GetPtzCapabilities() override { return ptz; }
    void OnPtzCapabilitiesRead() override {}

    std::uint32_t GetBank() const override { return bank; }
    int GetChannelCount() const override { return channelCount; }
    // The cast keeps the subtraction signed. Six channels give 4 in bank 0 and 2 in bank 1; in
    // bank 2 the difference is -2, which is raised to 1.
    int GetBankChannelCount() const override { return std::clamp(channelCount - 4 * static_cast<int>(bank), 1, 4); }
    // Sets the channel count and creates the inputs of the current bank. The bank itself does not
    // change, and inputs beyond the new count stay.
    void SelectBank(int count) override {
        channelCount = count;
        for (int input = 0; input < GetBankChannelCount(); ++input) Input(input);
    }
    std::string AppendChannelParameter() const override { return channelParameter; }
    IKorvelInput* GetOrCreateInput(std::uint32_t input, bool create) override {
        // Without create, an unknown input gives null and is not added.
        return create || inputs.contains(input) ? &Input(input) : nullptr;
    }
    KORVELPI::CPtzState& GetInputSettings(std::uint32_t input) override { return Input(input).ptz; }
    int GetInputRotation(std::uint32_t input) const override {
        // Looks the input up instead of calling Input, which would add it and cannot be used in a
        // const method.
        return inputs.contains(input) ? inputs.at(input).rotation : 0;
    }
    FlipMode GetFlipMode() const override { return flipMode; }
    void SetMirrorMode(FlipMode mode) override { flipMode = mode; }
    bool SetInputBacklightMode(EBacklightMode mode, const KORVELPI::ordex2::SChannelEnableLevel& record) override {
        // The input must already exist, as at throws for an unknown one. The result is true even
        // when nothing changed, unlike that of SetInputMaskRect.
        inputs.at(record.channel).backlight = {record.enable, mode, record.level};
        return true;
    }
    bool SetInputMaskRect(std::uint32_t input, const SMaskRect& rectangle) override {
        // The check comes first because Input would create the missing input. True means that a
        // known input got a different rectangle.
        return inputs.contains(input) && std::exchange(Input(input).mask, rectangle) != rectangle;
    }
    bool ImportPreset(const std::vector<KORVELPI::ordex2::SPresetName>& list) override {
        presets = list;
        return false;
    }
    const KORVELPI::SAnalyticRule* FindAnalyticRule(std::uint32_t, std::string_view) const override { return rule; }

    std::uint32_t GetAudioInputCount() const override { return audioInputs; }
    void SetAudioInputCount(std::uint32_t count) override { audioInputs = count; }
    void SetAudioOutputCount(std::uint32_t count) override { audioOutputs = count; }
    void SetAudioOutAvailable(bool on, std::uint32_t input) override { Input(input).audioOutAvailable = on; }
    // Alarm inputs count only in bank 0; in any other bank the number becomes 0 whatever the reply
    // said.
    void WriteInputsXml(int count) override { capabilities.alarmInputCount = bank == 0 ? count : 0; }
    void WriteOutputsXml(int count) override { capabilities.alarmOutputCount = bank == 0 ? count : 0; }

    // This and the five handlers below interpret nothing. They keep the reply under a short name,
    // where a test can see which handler got it.
    bool ParseCapabilities(const ReplyMap& reply) override { return Keep("capabilities", reply); }
    bool ParseImageSettings(const ReplyMap& reply) override { return Keep("image", reply); }
    bool ParsePrivacyMasks(const ReplyMap& reply) override { return Keep("privacy", reply); }
    bool ParseRotate(const ReplyMap& reply) override { return Keep("rotate", reply); }
    bool GetNetworkInfo(const ReplyMap& reply) override { return Keep("network", reply); }
    bool UpdateAlarmInputStates(const ReplyMap& reply) override { return Keep("alarms", reply); }

    // Returns the input, creating it with its own key as number when it is missing. An existing
    // one keeps its state.
    FakeInput& Input(std::uint32_t input) { return inputs.try_emplace(input, input).first->second; }

    // What the test sets up.
    KORVELPI::SDeviceCapabilities capabilities;
    KORVELPI::SStreamCapabilities streams;
    std::shared_ptr<KORVELPI::CPtzCapabilities> ptz;
    // A map leaves its elements in place when others are added, so pointers from GetOrCreateInput
    // stay valid while inputs are added.
    std::map<std::uint32_t, FakeInput> inputs;
    ipcam::SDeviceEndpoint endpoint = ipcam::SDeviceEndpoint::Configured();
    ipcam::SDeviceCredentials credentials;
    CBaseModel* model = nullptr;
    KORVELPI::IEventSink* sink = nullptr;
    ipcam::IRimVaultEventSink* engine = nullptr;
    KORVELPI::CHttpSession* session = nullptr;
    const KORVELPI::SAnalyticRule* rule = nullptr;
    std::string channelParameter;
    std::uint32_t bank = 0;
    int channelCount = 1;
    std::uint32_t audioInputs = 0;
    std::uint32_t audioOutputs = 0;
    std::uint16_t rtspPort = 554;
    FlipMode flipMode = 0;
    bool disabled = false;
    bool https = false;
    bool firstConnect = true;

    // What the device was told.
    std::vector<std::string> requests;
    std::vector<std::string> logs;
    std::map<std::string, ReplyMap> replies;  ///< The last one that each of the device's handlers got.
    std::map<EConnectStep, std::function<void()>> steps;
    std::vector<KORVELPI::VideoProfile> profiles;
    std::vector<KORVELPI::ordex2::SPresetName> presets;
    int postedRestarts = 0;
    int scheduledRestarts = 0;
    bool statusChanged = false;

private:
    using Open = std::pair<std::string, ResponseHandler>;
    static constexpr auto npos = std::string::npos;

    // Overwrites the handler's previous reply and returns false, so no parse ever reports a
    // change.
    bool Keep(const std::string& handler, const ReplyMap& reply) {
        replies[handler] = reply;
        return false;
    }

    // New requests join at the back, which lets the search from the front find the oldest.
    std::deque<Open> open_;
};

}  // namespace test
