#include <fmt/core.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <list>
#include <utility>

#include "e2e/Cameras.h"

namespace {

using sim::Camera;
using sim::Fault;
using sim::Generation;

struct Mishap {
    const char* name;
    Generation generation;
    Fault fault;
    bool heals = true;  ///< A reply that arrives whole is believed, whatever it says.
};

void PrintTo(const Mishap& mishap, std::ostream* out) {
    *out << mishap.name;
}

/// A healthy camera shows which requests a connection takes; then one camera for each of them fails just that one.
class EachRequestOfAConnection : public testing::TestWithParam<Mishap> {
protected:
    struct Patient {
        Patient(int number, const sim::CameraOptions& options) : device(number), camera(options) {}

        int device;
        Camera camera;
        std::string request;
        std::size_t earlier = 0;  ///< How often the connection has made the same request before.
        bool alarmRaised = false;
    };

    EachRequestOfAConnection() { recorder_.Host().Configure(sim::GlobalsConfiguration(R"(SecondsPerConnect="10")")); }

    /// With all that lengthens the chain, and an address of its own for the log.
    Patient& Admit() {
        sim::CameraOptions options = test::SmallCamera(GetParam().generation);
        options.address = fmt::format("127.0.0.{}", ++lastDevice_);
        options.audioOut = options.ptz = options.analytics.application = true;
        Patient& patient = patients_.emplace_back(lastDevice_, options);
        patient.camera.MakeClips();
        return patient;
    }

    /// Whether it streams, listens for events, is known to record, has told its MAC address and passes a change of
    /// its alarm input on to the host.
    bool IsWell(Patient& patient) {
        Camera& camera = patient.camera;
        const sim::CameraOptions& options = camera.Options();
        const std::size_t listeners = options.generation == Generation::First
                                          ? camera.MotionStream().Clients() * camera.InputStream().Clients()
                                          : camera.StatusStream().Clients();
        return listeners > 0 && recorder_.CountFrames(EHostRecordKind::Video, test::VideoAddress(patient.device)) > 0 &&
               (!options.storage || recorder_.CountLogs(options.address + " - RimVault - device is recording") > 0) &&
               recorder_.Device(patient.device)["Serial"] == options.macAddress && HearsTheAlarm(patient);
    }

    /// Raised once all else is well, so that the stream has to carry the change.
    bool HearsTheAlarm(Patient& patient) {
        if (!std::exchange(patient.alarmRaised, true)) patient.camera.SetAlarmInput(1, true);
        const std::string trigger =
            fmt::format("Devices/Device[Number={}]/Trigger/Input[Number=0][Alarm=1]", patient.device);
        return !recorder_.Events(trigger).empty();
    }

    /// Returns whether all are gone.
    bool DischargeTheWell() {
        std::list<Patient> well;
        std::string removals;
        for (auto next = patients_.begin(); next != patients_.end();) {
            const auto patient = next++;
            if (!IsWell(*patient)) continue;
            removals += fmt::format(R"(<Device Number="{}" ipAddress=""/>)", patient->device);
            well.splice(well.end(), patients_, patient);
        }
        if (!well.empty()) recorder_.Configure(removals);
        return patients_.empty();
    }

    std::list<Patient> patients_;
    test::Recorder recorder_;
    int lastDevice_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Faults, EachRequestOfAConnection,
                         testing::Values(Mishap{"FirstRefused", Generation::First, Fault::Close()},
                                         Mishap{"First500", Generation::First, Fault::Status(500)},
                                         Mishap{"FirstCutShort", Generation::First, Fault::CutShort()},
                                         Mishap{"FirstNonsense", Generation::First, Fault::Nonsense(), false},
                                         Mishap{"SecondRefused", Generation::Second, Fault::Close()},
                                         Mishap{"Second500", Generation::Second, Fault::Status(500)},
                                         Mishap{"SecondCutShort", Generation::Second, Fault::CutShort()},
                                         Mishap{"SecondNonsense", Generation::Second, Fault::Nonsense(), false}),
                         testing::PrintToStringParamName());

TEST_P(EachRequestOfAConnection, FailsInTurn) {
    Patient& healthy = Admit();
    recorder_.Configure(test::DeviceElement(healthy.device, healthy.camera));
    ASSERT_TRUE(test::WaitUntil([&] { return IsWell(healthy); }));
    const std::vector<std::string> chain = healthy.camera.Http().Targets();
    ASSERT_GE(chain.size(), 10U);
    DischargeTheWell();

    // A few at a time, and the well leave at once: that keeps few streams running.
    constexpr std::size_t kBatch = 8;
    std::string batch;
    for (auto request = chain.begin(); request != chain.end(); ++request) {
        Patient& patient = Admit();
        patient.request = *request;
        patient.earlier = static_cast<std::size_t>(std::count(chain.begin(), request, *request));
        patient.camera.Http().Fail(*request, Fault::None(), static_cast<int>(patient.earlier));
        patient.camera.Http().Fail(*request, GetParam().fault, 1);
        batch += test::DeviceElement(patient.device, patient.camera);
        if ((chain.end() - request - 1) % kBatch != 0) continue;

        recorder_.Configure(std::exchange(batch, {}));
        for (Patient& each : patients_) {
            const auto hasFailed = [&] { return each.camera.Http().Count(each.request) > each.earlier; };
            ASSERT_TRUE(test::WaitUntil(hasFailed, std::chrono::seconds(90))) << each.request;
        }
        DischargeTheWell();
    }

    // Nonsense only has to outlast the retries that it may have set off.
    int nonsenseSteps = 16;
    const auto done = [&] { return DischargeTheWell() || (!GetParam().heals && --nonsenseSteps == 0); };
    if (test::Eventually(recorder_, done)) return;
    for (const Patient& patient : patients_) ADD_FAILURE() << "device " << patient.device << ": " << patient.request;
}

}  // namespace
