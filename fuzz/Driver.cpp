/// The targets that run the driver's own loop between a scripted host and the Network's cameras.
#include <atomic>
#include <deque>

#include "common/Text.h"
#include "fuzz/Network.h"
#include "fuzz/Targets.h"
#include "plugin/KorvelInstance.h"
#include "plugin/host/HostRecords.h"
#include "plugin/host/PluginSettings.h"
#include "plugin/ipManager.h"
#include "rtsp/OstraRTSPInput.h"
#include "support/TempDir.h"

namespace fuzz {
namespace {

using namespace KORVELPI;
using namespace std::chrono_literals;

/// Bounds an input that sets off requests without end, or adds many devices.
constexpr int kMaxPassesPerStep = 120;
constexpr int kQuietPasses = 3;
constexpr std::uint8_t kAudioOutSubAddress = 17;

/// Is the host's callback while it lives, with a cipher that changes nothing.
class Host {
public:
    Host() {
        pictures_ = 0;
        ipPlugin::SetHostCallback(Callback);
    }
    ~Host() { ipPlugin::SetHostCallback(nullptr); }

    bool HasVideo() const { return pictures_ > 0; }

private:
    static std::int32_t Callback(SHostRecord* record, std::uint64_t /*unused*/) {
        Touch({static_cast<const std::uint8_t*>(record->payload), record->length});
        if (record->kind == EHostRecordKind::Video) ++pictures_;
        return 0;
    }

    static inline std::atomic<int> pictures_;
};

/// Tells when the driver has done all that a step set off.
class Settling {
public:
    bool AfterPass(Network& network) {
        quiet_ = network.TakeActivity() ? 0 : quiet_ + 1;
        if (++passes_ < kMaxPassesPerStep && quiet_ < kQuietPasses) return false;
        *this = {};
        return true;
    }

private:
    int passes_ = 0;
    int quiet_ = 0;
};

/// Takes the next step where the main loop would wait. Besides the Network's steps:
///   config, state      the two saved files, before the first step of any other kind
///   configure, command a document of the host's
///   talk               audio for the first device's speaker
///   wait <ms>          moves the clock
class ScriptedInstance final : public KorvelInstance {
public:
    ScriptedInstance(Network& network, std::deque<const Step*> steps) : network_(network), steps_(std::move(steps)) {}

    void Play() {
        while (!steps_.empty() && (network_.Take(*steps_.front()) || SaveFile(*steps_.front()))) steps_.pop_front();
        ipManager& manager = Initialize();
        manager.Open();
        manager.Run();
    }

private:
    // With no descriptor to wait for the loop would sleep.
    void FillFdSets(DescriptorSet& descriptors) override { descriptors.WatchRead(0); }

    int Select(DescriptorSet& descriptors) override {
        descriptors.Wait(0ms);
        if (!settling_.AfterPass(network_)) return 0;
        while (!steps_.empty() && !Act(*steps_.front())) steps_.pop_front();
        steps_.empty() ? GetManager()->Close() : steps_.pop_front();
        return 0;
    }

    // An input must not choose where files are written.
    void OnReservationGranted(const ipcam::Guid& guid, const std::string&, const std::string&) override {
        KorvelInstance::OnReservationGranted(guid, "recordings", "recordings");
    }

    bool SaveFile(const Step& step) const {
        if (step.verb != "config" && step.verb != "state") return false;
        test::WriteFile(std::string(step.verb == "state" ? "rimvault_" : "") + GetFileName(), step.Text());
        return true;
    }

    /// True when the driver has to be given time for it.
    bool Act(const Step& step) {
        const auto post = [&](Msg::Id id, HostAddress address) {
            return !step.body.empty() && GetManager()->Post({id, AsBytes(step.Text()), address});
        };
        if (step.verb == "configure") return post(Msg::Id::Configuration, {});
        if (step.verb == "command") return post(Msg::Id::Data, {});
        if (step.verb == "talk") return post(Msg::Id::Data, HostAddress::Make(1, kAudioOutSubAddress));
        if (step.verb == "wait") Clock::Advance(step.Time());
        network_.Take(step);
        return step.verb == "wait";
    }

    Network& network_;
    std::deque<const Step*> steps_;
    Settling settling_;
};

}  // namespace

bool PlayDriver(std::initializer_list<const char*> before, std::string_view input, const char* after) {
    std::deque<const Step*> steps;
    const auto add = [&steps](const Script& script) {
        for (const Step& step : script) steps.push_back(&step);
    };
    const Script own = ParseScript(input);
    for (const char* scene : before) add(Scene(scene));
    add(own);
    add(Scene(after));

    const test::TempDir directory;
    const Host host;
    Network network;
    ipPlugin::Settings() = {};
    ScriptedInstance(network, std::move(steps)).Play();
    return host.HasVideo();
}

/// Besides the Network's steps: "address <URL>#<options>", "talk" and "wait <ms>".
bool PlayRtspSession(std::string_view input) {
    const Script script = ParseScript(input);
    const Host host;
    Network network;
    ipcam::IDelayedExecution& tasks = ipcam::GetDelayedExecutor();
    ipcam::CCurlHttpRequestExe requests(tasks);
    OstraRTSPInput session(nullptr, 1, 0, 0, true);
    session.Settings().backchannelWanted = true;
    DescriptorSet descriptors;

    for (const Step& step : script) {
        if (network.Take(step)) continue;
        if (step.verb == "address") {
            const auto [address, options] = SplitAt(step.argument, '#');
            session.Reset();
            session.Settings().stream.backchannelRequested = true;
            session.Uri().ParseStreamAddress(address);
            session.Uri().ParseFragmentOptions(options);
            session.ConnectStream();
        }
        if (step.verb == "talk") session.PushAudio(AsBytes(step.Text()));
        if (step.verb == "wait") Clock::Advance(step.Time());

        Settling settling;
        do {
            descriptors.Clear();
            session.FillFdSets(descriptors, 5s);
            requests.Perform();
            tasks.RunPosted();
            descriptors.Wait(0ms);
            session.Perform(descriptors);
            tasks.RunDue();
        } while (!settling.AfterPass(network));
    }
    return host.HasVideo();
}

}  // namespace fuzz
