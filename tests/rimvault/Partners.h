/// The engine's partners, reduced to what they are told.
#pragma once

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "common/Times.h"
#include "rimvault/Interfaces.h"
#include "rimvault/download/IDownloadChannel.h"
#include "rimvault/ordex2/IKorvelBackfill.h"

namespace test {

using namespace std::chrono_literals;

inline constexpr std::uint32_t kOwnId = 0x410000;

/// That time of 19 December 2026, in UTC.
inline KORVELPI::WallTime At(const std::string& time) {
    // The argument is pasted between the date and the Z, so it must be a full time of day such as
    // 10:00:00.
    return KORVELPI::ParseIso8601OrThrow("2026-12-19T" + time + "Z");
}

/// Keeps its options, and completes when the test says so.
struct FakeChannel : ipcam::IDownloadChannel {
    std::any GetHandle() override { return {}; }
    bool OnComplete(const std::any&) override { return true; }
    // Takes any option with any value and reports it applied; setting one again overwrites its
    // earlier value, so a test sees only the last.
    ipcam::EOptionResult SetOption(ipcam::EChannelOption option, const std::any& value) override {
        options[option] = value;
        return ipcam::EOptionResult::Applied;
    }
    void Send(const std::string& url) override { path = url; }
    void Cancel() override {}
    void Reset() override {}
    std::string GetLocalAddress() const override { return {}; }
    void SetDataCallback(Completion callback) override { completion = std::move(callback); }
    std::optional<ipcam::SPieceStart> NextPieceStart() const override { return nextPieceStart; }

    std::uint32_t input = 0;
    std::string path;
    std::map<ipcam::EChannelOption, std::any> options;
    Completion completion;
    std::optional<ipcam::SPieceStart> nextPieceStart;
};

// Sends nothing itself: commands, logs and started operations pile up in call order, and a test
// plays the camera by calling the answer or fail handler of a stored request. The public fields
// below set what the getters report.
struct BackfillDevice : KORVELPI::ordex2::IKorvelBackfill {
    struct Request {
        std::string url;
        BodyHandler answer;
        FailureHandler fail;
    };

    std::uint32_t GetNumber() const override { return 1; }
    bool IsDisabled() const override { return disabled; }
    void StartRetrieve(const ipcam::RetrieveOperationPtr& operation) override { started.push_back(operation); }
    void SetBackfillPath(const ipcam::RetrieveOperationPtr&) override { ++downloads; }
    void Log(LogLevel level, std::string_view text) override {
        // The level goes in as its enum number, so level 2 with "lost" is kept as "2 lost".
        logs.push_back(std::to_string(static_cast<int>(level)) + " " + std::string(text));
    }

    void QueueCommand(std::string url, BodyHandler handler, FailureHandler onFailure) override {
        requests.push_back({std::move(url), std::move(handler), std::move(onFailure)});
    }
    std::uint16_t GetRtspPort() const override { return 8554; }
    std::uint32_t GetBank() const override { return bank; }
    std::optional<std::uint32_t> GetInputOfChannel(std::uint32_t number) const override {
        // The subtraction is unsigned, so a channel below the bank wraps to a huge number and
        // fails the test too. With bank 1 and 2 inputs, channels 4 and 5 give inputs 0 and 1,
        // while 3 and 6 give none.
        return number - 4 * bank < inputs ? std::optional(number % 4) : std::nullopt;
    }
    // A device with a single input says no here, whatever namesChannels holds.
    bool IsCgiVersionAtLeast() const override { return inputs > 1 && namesChannels; }
    std::uint64_t EstimateRecordingBytes(std::uint32_t, std::chrono::seconds duration) const override {
        return bytesPerSecond * static_cast<std::uint64_t>(duration.count());
    }
    std::shared_ptr<ipcam::IDownloadChannel> CreateDownloadChannel(std::uint32_t input) override {
        // Replaces the channel of an earlier call; the device shares ownership with the caller, so
        // a test can read the options and fire the completion through this field until the release
        // clears it.
        channel = std::make_shared<FakeChannel>();
        channel->input = input;
        return channel;
    }
    void ReleaseDownloadChannel() override { channel.reset(); }

    bool disabled = false;
    std::uint32_t bank = 0;
    std::uint32_t inputs = 1;
    bool namesChannels = true;  ///< The camera's CGI version replays a chosen channel.
    std::uint64_t bytesPerSecond = 0;

    std::vector<ipcam::RetrieveOperationPtr> started;
    int downloads = 0;
    std::vector<std::string> logs;  ///< Each behind its level.
    std::vector<Request> requests;
    std::shared_ptr<FakeChannel> channel;
};

struct FakePlugIn : ipcam::IRimVaultPlugIn {
    std::uint32_t GetId() const override { return kOwnId; }
    const char* GetFileName() const override { return "KorvelPI.xml"; }
    ipcam::IRimVaultDevice* GetDevice(std::uint32_t number) override {
        // The check comes first because operator[] would add a device for an unknown number.
        return devices.contains(number) ? &devices[number] : nullptr;
    }
    void OnReservationGranted(const ipcam::Guid&, const std::string&, const std::string&) override {}
    void OnReservationFailed(const ipcam::Guid&) override {}

    // A map keeps its elements in place, so pointers handed out by GetDevice stay valid while
    // other devices are added.
    std::map<std::uint32_t, BackfillDevice> devices;
};

}  // namespace test
