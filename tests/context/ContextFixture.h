/*
 * Provides the base for tests of a stream context without a camera. The context asks ScriptedModel
 * for addresses, profiles and settings; the model records each request as a short text on the
 * device and stores the completion, which a test then calls to continue. ContextInput owns the
 * context under test, ContextDevice finds inputs by number, and the fixture ties these to an event
 * loop whose passes drive the primary context. Sent() empties the record, so each check sees only
 * what was asked since the one before.
 */
#pragma once

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <list>

#include "camera/net/Socket.h"
#include "context/PrimaryContext.h"
#include "models/api1/BaseModel.h"
#include "plugin/host/Xml.h"
#include "support/EventLoop.h"
#include "support/FakeDevice.h"
#include "support/FakeEventSink.h"
#include "support/HostCapture.h"

namespace test {

/// Writes down what a context asks for in a few words, and keeps the completions for the test to answer.
class ScriptedModel : public CBaseModel {
public:
    // Two kinds of override exist here: those that start a request write a note themselves, while
    // those that build one only return its text and leave the sending to the caller.
    explicit ScriptedModel(IKorvelDevice& device) : CBaseModel(device.GetCapabilities(), device) {}

    void RequestStreamUri(std::uint32_t, int profile, PathHandler done) override {
        Note(fmt::format("address {}", profile));
        // The completion is kept and not called, so a test decides when the answer arrives and
        // what state the context is in by then.
        addressHandlers.push_back(std::move(done));
    }
    void RequestProfile(std::uint32_t, int profile, ProfileHandler done) override {
        Note(fmt::format("profile {}", profile));
        profileHandlers.push_back(std::move(done));
    }
    // Only the second, wanted profile is printed; the first is ignored, so the text doesn't show
    // what changed.
    std::string GetProfileSetRequest(const KORVELPI::VideoProfile&, const KORVELPI::VideoProfile& p) const override {
        return fmt::format("set {}: {} {}x{}@{} q{} a{}", p.profileNumber, p.codec, p.width, p.height, p.frameRate,
                           p.settings.GetQuality(), static_cast<int>(p.audioInput));
    }
    void RefreshProfiles(std::uint32_t) override { Note("profiles"); }
    void SetAudioOutput(bool enable, std::uint32_t) override { Note(enable ? "speaker on" : "speaker off"); }
    void StopCallRequest() override { Note("stop call"); }

    void RequestImageSettings(Continuation, std::uint32_t) override { Note("image"); }
    void RequestFlip(std::uint32_t) override { Note("flip"); }
    std::string GetImageSetRequest(std::uint32_t, int brightness, int saturation, int contrast) const override {
        return fmt::format("levels {} {} {}", brightness, saturation, contrast);
    }
    std::string GetFlipSetRequest(std::uint32_t, FlipMode mode) const override {
        return fmt::format("mirror {}", mode);
    }
    std::string GetRotateSetRequest(std::uint32_t, int by) const override { return fmt::format("rotate {}", by); }
    EBacklightMode GetBacklightMode() const override { return EBacklightMode::Ssdr16; }
    std::string GetBacklightRequest(std::uint32_t, SBacklightState&, const SBacklightState& wanted) const override {
        return fmt::format("backlight {} {}", wanted.enabled, wanted.level);
    }

    bool HasMotionDetection(std::uint32_t) const override { return true; }
    void RequestMotionSettings(std::uint32_t) override { Note("motion"); }
    std::string GetMotionClearUrl(std::uint32_t) const override { return "clear motion"; }
    std::string GetMotionSetRequest(std::uint32_t, const MotionWindows&, const MotionWindows& wanted) override {
        return fmt::format("{} windows", wanted.size());
    }
    bool RequestPrivacyMasks(std::uint32_t) override {
        Note("masks");
        return true;
    }
    std::string GetPrivacyRemoveUrl(std::uint32_t) const override { return "remove mask"; }
    std::string GetPrivacyAddRequest(std::uint32_t, int left, int top, int width, int height, FlipMode) override {
        return fmt::format("mask {} {} {} {}", left, top, width, height);
    }

    SPtzMove GetPtzMoveRequest(KORVELPI::CPtzState& s) const override {
        // The requested values become the current ones before the text is made, so both agree from
        // here on. The flag says whether any axis still moves: "move 0 0 0" comes with false, a
        // pan of 5 with true.
        std::tie(s.currentPan, s.currentTilt, s.currentZoom) =
            std::tie(s.requestedPan, s.requestedTilt, s.requestedZoom);
        return {{fmt::format("move {} {} {}", s.currentPan, s.currentTilt, s.currentZoom)},
                s.currentPan != 0 || s.currentTilt != 0 || s.currentZoom != 0};
    }
    std::string GetMovePresetRequest(std::uint32_t, int preset) const override {
        return fmt::format("goto {}", preset);
    }

    // Completions stay here after they are called, in the order of the requests, so back() is the
    // latest and an index reaches an earlier one.
    std::vector<PathHandler> addressHandlers;
    std::vector<ProfileHandler> profileHandlers;

private:
    // Notes take the same device call as ContextInput's "exchange" text, which keeps both in one
    // sequence.
    void Note(std::string text) { owner_.MakeAlarmRequest(std::move(text)); }
};

class ContextInput : public IContextInput {
public:
    ContextInput(IKorvelDevice& device, std::uint32_t number) : device_(device), number_(number) {}

    // Only stream 0 has a context; callers get a null pointer for the others.
    CContext* GetContext(std::uint32_t stream) override { return stream == 0 ? &primary : nullptr; }
    void OnContextProfileChanged(CContext&, int codec) override {
        device_.MakeAlarmRequest(fmt::format("exchange {}", codec));
    }
    const ipcam::EncodingTable& GetEncodingTable() const override { return encodings; }
    std::uint32_t GetNumber() const override { return number_; }
    int GetRotation() const override { return rotation_; }
    void SetRotation(int degrees) override { rotation_ = degrees; }

    // The models' side, which no context calls.
    FlipMode GetMirrorMode() const override { return 0; }
    bool SetMirrorMode(FlipMode) override { return false; }
    bool UpdateImageLevels(const KORVELPI::ordex2::SImageEnhancement&,
                           const KORVELPI::ordex2::SImageEnhancement&) override {
        return false;
    }
    void SetMotionWindows(const MotionWindows&) override {}
    void UpdateAnalyticMetadata(const std::vector<std::string>&, KORVELPI::ERuleUpdate) override {}
    void SetEventProfile(int) override {}
    void SetRecordProfile(int) override {}
    int GetRecordProfile() const override { return -1; }

private:
    IKorvelDevice& device_;
    std::uint32_t number_;
    int rotation_ = 0;

public:
    ipcam::EncodingTable encodings;
    // Must stay the last member: its constructor is given this input while the input is still
    // being built, and by then the device reference, number, rotation and encodings are set. It is
    // also destroyed before them.
    CPrimaryContext primary{device_, *this};
};

struct ContextDevice : FakeDevice {
    // Looking up an unknown number inserts a null entry and returns it, so an input that wasn't
    // added reads as missing.
    IKorvelInput* GetOrCreateInput(std::uint32_t input, bool) override { return contextInputs[input]; }
    bool IsRequestQueueBusy() const override { return busy; }

    std::map<std::uint32_t, ContextInput*> contextInputs;
    bool busy = false;
};

/// Takes connections and never answers.
class SilentServer {
public:
    std::uint16_t Port() const { return port_.Number(); }

private:
    // Port 0 lets the system choose a free one. The listener is made from this member, so the
    // order of the two matters. The system completes connections for a listening socket by itself,
    // so a client connects and then waits for a reply.
    sim::ReservedPort port_{"127.0.0.1", 0};
    sim::Socket listener_ = port_.Listen();
};

/// A device with a model and input 0, whose primary context takes part in the loop's passes. The clock stands still.
class ContextFixture : public testing::Test {
protected:
    using Texts = std::vector<std::string>;

    ContextFixture() {
        // The members, the context among them, are built before this line, so the clock stops only
        // after their constructors have run.
        KORVELPI::Clock::Freeze(KORVELPI::WallTime(std::chrono::seconds(1700000000)));
        // The model's constructor already asks the device for its capabilities, so the device has
        // to exist first and gets its pointer to the model here.
        device_.model = &model_;
        device_.sink = &sink_;
        device_.endpoint.host = "127.0.0.1";
        // Both callbacks capture the fixture and look the context up on each pass. The context is
        // given the frozen steady time, so timeouts elapse only when a test moves the clock.
        loop_.fill = [this](auto& descriptors) { Primary().FillFdSets(descriptors, KORVELPI::Clock::Steady()); };
        loop_.process = [this](const auto& descriptors) { Primary().Perform(descriptors); };
    }

    ContextInput& AddInput(std::uint32_t number) {
        // The device keeps a plain pointer and the context was given a reference to its input, so
        // inputs must not move. A list leaves them in place when more are added.
        ContextInput& input = inputs_.emplace_back(device_, number);
        device_.contextInputs[number] = &input;
        return input;
    }
    CPrimaryContext& Primary() { return input_.primary; }
    /// What has been asked of the camera since the last call.
    Texts Sent() { return device_.TakeRequests(); }

    static KORVELPI::VideoProfile Profile(int number) {
        KORVELPI::VideoProfile profile{true, number, 0, ipcam::kCodecH264, 1920, 1080, -1, 25};
        profile.settings.SetSelected(SS::ERateControl::CQ);
        return profile;
    }
    /// Takes the primary context to where its next pass connects.
    void Open(const KORVELPI::VideoProfile& profile = Profile(1)) {
        // The order matters: the profile is set before its address is requested, and the request
        // must reach the model at once, because back() on an empty list is undefined. Answering
        // with "media" supplies the address, and the final Sent() throws away the texts of these
        // steps.
        Primary().SetProfile(profile, true);
        Primary().RequestStreamUri();
        model_.addressHandlers.back()("media");
        Sent();
    }

    static TiXmlElement Element(std::string_view text) {
        TiXmlDocument document;
        if (!KORVELPI::xml::Parse(document, text)) throw std::invalid_argument(std::string(text));
        // Returns a copy, since the document that owns the root is gone after the return. Text
        // that doesn't parse throws, so a mistyped expectation isn't compared as an empty element.
        return *document.RootElement();
    }
    // Parsing and printing again removes differences in layout, so an expectation may be indented
    // freely and still equal what Written returns.
    static std::string Normal(std::string_view text) { return KORVELPI::xml::PrintCompact(Element(text)); }
    /// What a writer makes of an element named "E".
    template <typename Writer>
    static std::string Written(CContext& context, Writer writer) {
        // The writer is a pointer to a member function of the context that fills the element it is
        // given.
        TiXmlElement element("E");
        (context.*writer)(element);
        return KORVELPI::xml::PrintCompact(element);
    }

    HostCapture host_;
    EventLoop loop_;
    FakeEventSink sink_;
    ContextDevice device_;
    ScriptedModel model_{device_};
    std::list<ContextInput> inputs_;
    // Comes last because its initializer calls AddInput, which uses both the device and the list,
    // and these must already be built.
    ContextInput& input_ = AddInput(0);
};

}  // namespace test
