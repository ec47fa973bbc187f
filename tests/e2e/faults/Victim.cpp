/*
 * Puts one simulated camera through faults and back to health while a shared recorder stays
 * connected to it. A test draws blows from a table of member functions, and Heal follows without
 * being told which one fell. Readdress replaces the camera along with its transport and frozen
 * flag, and the constructor runs it first because the other methods need a camera to act on.
 */
#include "e2e/faults/Victim.h"

#include <fmt/core.h>

#include <array>

namespace test {

using namespace std::chrono_literals;

std::span<const Victim::Blow> Victim::Blows() {
    static constexpr auto kBlows = std::to_array<Blow>({{"killed", &Victim::Kill},
                                                        {"frozen", &Victim::Freeze},
                                                        {"cut off in mid-reply", &Victim::CutReplies},
                                                        {"dropped", &Victim::DropConnections},
                                                        {"re-addressed", &Victim::Readdress},
                                                        {"disabled", &Victim::Disable},
                                                        {"removed", &Victim::Remove}});
    return kBlows;
}

Victim::Victim(Recorder& recorder, int number, sim::Generation generation, std::mt19937& random)
    : recorder_(recorder), number_(number), generation_(generation), random_(random) {
    Readdress();
}

void Victim::Heal() {
    // Only a freeze stops the media server, so healing a camera that streams leaves its stream
    // alone.
    if (std::exchange(frozen_, false)) camera_->Media().Stop();
    camera_->Http().ClearFaults();
    camera_->Start();
    Configure();
}

bool Victim::IsWell() {
    const sim::EventStream& events =
        generation_ == sim::Generation::First ? camera_->MotionStream() : camera_->StatusStream();
    return events.Clients() > 0 && recorder_.CountFrames(EHostRecordKind::Video, VideoAddress(number_)) > 0;
}

// A timeout is no failure here: the wait only paces the caller, which judges by IsWell afterwards.
void Victim::AwaitPicture() {
    (void)WaitUntil([this] { return recorder_.CountFrames(EHostRecordKind::Video, VideoAddress(number_)) > 0; }, 1s);
}

void Victim::Kill() {
    camera_->Stop();
}

void Victim::Freeze() {
    frozen_ = true;
    camera_->Http().Fail("", sim::Fault::Hang());
    camera_->Media().Freeze();
    camera_->Card().Interrupt(0, {}, sim::Storage::Interruption::Hold);
}

void Victim::CutReplies() {
    // The driver asks little of a camera that streams, so it is made to connect anew.
    camera_->Http().Fail("", sim::Fault::None(), static_cast<int>(random_() % 25));
    // Faults apply in the order given: remainders of 7 and 1 let seven requests pass, then cut the
    // next two short.
    camera_->Http().Fail("", sim::Fault::CutShort(), static_cast<int>(1 + random_() % 3));
    camera_->Card().Interrupt(0, {}, sim::Storage::Interruption::Cut);
    Disable();
    Configure();
}

void Victim::DropConnections() {
    camera_->Http().DropConnections();
    camera_->Media().DropConnections();
}

void Victim::Readdress() {
    constexpr std::array kTransports{"", "#transport=udp", "#transport=rtsph"};
    sim::CameraOptions options = SmallCamera(generation_);
    // The device number keeps victims apart: device 3 with a remainder of 249 gets 127.0.3.250.
    options.address = fmt::format("127.0.{}.{}", number_, 1 + random_() % 250);
    options.login.password = fmt::format("soak-{:010}", random_());
    transport_ = kTransports.at(random_() % kTransports.size());
    // The stand-in's datagrams always come from this address, and the driver takes only its camera's.
    if (transport_.ends_with("udp")) options.address = "127.0.0.1";
    frozen_ = false;
    // Destroys the previous camera, if there is one, before building the next.
    camera_.emplace(options).MakeClips();

    const sim::VideoFormat stored{.frameRate = 3, .frames = 21, .keyInterval = 3};
    sim::GetClip(stored);
    const auto now = std::chrono::floor<std::chrono::seconds>(recorder_.Now());
    // Reaches far ahead because the test moves the recorder's clock forward, and later gaps need
    // footage too.
    camera_->Card().Add({0, now - 24h, now + 24h * 30, stored});
    Configure();
}

void Victim::Disable() {
    recorder_.Configure(fmt::format(R"(<Device Number="{}" Enabled="0"/>)", number_));
}

void Victim::Remove() {
    // The camera object stays, so Heal can add the device again.
    recorder_.Configure(fmt::format(R"(<Device Number="{}" ipAddress=""/>)", number_));
}

void Victim::Configure() {
    recorder_.Configure(DeviceElement(number_, *camera_, {.options = transport_}));
}

}  // namespace test
