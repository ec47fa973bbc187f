/*
 * Joins an input under test to an event loop and a capture of what it gives the host. A pass of
 * the loop lets the input fill the descriptor sets and then perform on them, and format changes
 * are summed as it goes. The tests read the outcome back from the captured records and events and
 * from the lists the input keeps as its own listener.
 */
#pragma once

#include <gmock/gmock.h>

#include "rtsp/OstraRTSPInput.h"
#include "support/EventLoop.h"
#include "support/HostCapture.h"

namespace test {

/// Stream 1 of input 2 of device 3, with what a context would set laid open. It is its own listener.
class TestInput : public OstraRTSPInput, public ipcam::IErrorStatus {
public:
    explicit TestInput(bool keepFrameOnResize = false) : OstraRTSPInput(this, 3, 2, 1, keepFrameOnResize) {
        expected_ = {320, 240, 30};
    }

    // Does not connect by itself: the pending flag makes a later pass of the loop connect without
    // waiting for the retry interval.
    void Open(std::uint16_t port, transport::ETransportKind kind, std::string_view options = {}) {
        Uri().host = "127.0.0.1";
        Uri().path = "live";
        Uri().SetPort(port);
        Uri().kind = kind;
        Uri().ParseFragmentOptions(options);
        reconnectPending_ = true;
    }

    void OnTransportError(int code, const std::string& text) override {
        errors.emplace_back(code, text);
        if (onError) onError();
    }
    void OnTransportSelected(std::uint32_t, transport::ETransportKind kind) override { attempts.push_back(kind); }
    void OnMetadata(KORVELPI::ByteSpan data, KORVELPI::WallTime) override { metadata += KORVELPI::AsText(data); }

    using OstraRTSPInput::enabled_;
    using OstraRTSPInput::expected_;
    using OstraRTSPInput::motionFlag_;

    std::vector<std::pair<int, std::string>> errors;
    std::function<void()> onError;
    std::vector<transport::ETransportKind> attempts;
    std::string metadata;
};

class InputFixture : public testing::Test {
protected:
    static constexpr std::chrono::seconds kRetry{300};

    InputFixture() {
        // Both lambdas reach the input through the member, so they follow when a test puts another
        // input in its place.
        loop_.fill = [this](KORVELPI::DescriptorSet& descriptors) { input_->FillFdSets(descriptors, kRetry); };
        loop_.process = [this](const KORVELPI::DescriptorSet& descriptors) {
            formatChanges_ += input_->Perform(descriptors);
        };
    }

    std::vector<HostCapture::Record> Video() const { return host_.Records(EHostRecordKind::Video); }
    std::vector<HostCapture::Record> Audio() const { return host_.Records(EHostRecordKind::Audio); }
    [[nodiscard]] bool AwaitVideo(std::size_t frames) {
        return loop_.RunUntil([&] { return Video().size() >= frames; });
    }

    /// The connection events so far, each as "<connected>/<status>".
    std::vector<std::string> States() const {
        std::vector<std::string> states;
        for (const std::string& event : host_.Events()) {
            states.push_back(ValueOf(event, "Connected") + "/" + ValueOf(event, "Status"));
        }
        return states;
    }

    HostCapture host_;
    EventLoop loop_;
    // Declared after the host and the loop, so it is destroyed before them.
    std::unique_ptr<TestInput> input_ = std::make_unique<TestInput>();
    int formatChanges_ = 0;

private:
    static std::string ValueOf(const std::string& document, const std::string& attribute) {
        // The leading space keeps a longer name with the same ending from matching. For `
        // Status="404"` the value starts 6 + 3 characters on, and stoi stops at the closing quote.
        // A missing attribute gives an empty string.
        const std::size_t at = document.find(" " + attribute + "=\"");
        return at == document.npos ? "" : std::to_string(std::stoi(document.substr(at + attribute.size() + 3)));
    }
};

}  // namespace test
