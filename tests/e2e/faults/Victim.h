#pragma once

#include <optional>
#include <random>
#include <span>

#include "e2e/Cameras.h"

namespace test {

/// A device of the soak test and the camera behind it, to which one thing after another is done.
class Victim {
public:
    struct Blow {
        const char* name;
        void (Victim::*strike)();
    };
    static std::span<const Blow> Blows();

    /// Makes the camera and configures it as that device.
    Victim(Recorder& recorder, int number, sim::Generation generation, std::mt19937& random);

    /// Undoes every blow, on the camera and in the host.
    void Heal();
    /// Whether pictures have come since the recorder was cleared, and the camera's events are listened to.
    bool IsWell();
    /// Waits a little for a picture that came after the recorder was cleared.
    void AwaitPicture();

    void Kill();
    void Freeze();
    void CutReplies();
    void DropConnections();
    /// Another camera, with another address and password, takes its place.
    void Readdress();
    void Disable();
    void Remove();

private:
    void Configure();

    Recorder& recorder_;
    const int number_;
    const sim::Generation generation_;
    std::mt19937& random_;
    std::optional<sim::Camera> camera_;
    std::string_view transport_;
    bool frozen_ = false;
};

}  // namespace test
