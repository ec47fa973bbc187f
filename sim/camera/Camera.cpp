/*
 * Puts a simulated camera together from a device, which holds the state, and an HTTP server that
 * answers from it. The constructor installs one generation's API on the device and then passes
 * requests to the device's router. The request handler holds the device's mutex while it answers,
 * and the methods that read or change profiles and settings take the same one, so no request meets
 * a change half made. Reported states go out through the API of the camera's generation.
 */
#include "camera/Camera.h"

#include <fmt/core.h>

#include "camera/api1/Api1.h"
#include "camera/api2/Api2.h"

namespace sim {

struct Camera::Parts {
    // `options` has been moved from by the time `http` is built, so its arguments come from
    // `device`, which must therefore stay declared first.
    explicit Parts(CameraOptions options)
        : device(std::move(options)),
          http({device.options.login, device.options.address, device.options.httpPort, device.options.httpsPort}) {}

    Device device;
    HttpServer http;  ///< Last, since its handlers use the device.
};

Camera::Camera(CameraOptions options) : parts_(std::make_unique<Parts>(std::move(options))) {
    Device& device = parts_->device;
    {
        const std::lock_guard lock(device.mutex);
        Options().generation == Generation::First ? api1::Install(device) : api2::Install(device);
    }
    Http().TunnelTo(Media().Port());
    // The reference stays good because the device lives in `parts_`, on the heap, and outlives the
    // HTTP server there.
    Http().Handle("", [&device](const HttpRequest& request) {
        const std::lock_guard lock(device.mutex);
        return device.router.Answer(request);
    });
}

// Defaulted here because deleting `Parts` needs its full definition, which the header lacks.
Camera::~Camera() = default;

const CameraOptions& Camera::Options() const {
    return parts_->device.options;
}

HttpServer& Camera::Http() {
    return parts_->http;
}

MediaServer& Camera::Media() {
    return parts_->device.media;
}

Storage& Camera::Card() {
    return parts_->device.storage;
}

// HTTP stops first and starts last, so the media server that it tunnels to is up whenever it is.
void Camera::Stop() {
    Http().Stop();
    Media().Stop();
}

void Camera::Start() {
    Media().Start();
    Http().Start();
}

Profile Camera::GetProfile(int channel, int number) const {
    const std::lock_guard lock(parts_->device.mutex);
    return parts_->device.encoder.Get(channel, number);
}

void Camera::SetProfile(int channel, int number, const Profile& profile) {
    const std::lock_guard lock(parts_->device.mutex);
    parts_->device.encoder.Set(channel, number, profile);
}

std::string Camera::StreamPath(int channel, int number) const {
    return parts_->device.encoder.Path(channel, number);
}

const Clip& Camera::VideoClip(int channel, int number) const {
    return GetClip(parts_->device.media.Content(StreamPath(channel, number)).video.value());
}

void Camera::MakeClips() const {
    if (Options().audio) GetClip(*Options().audio);
    for (int channel = 0; channel < Options().channels; ++channel) {
        // Channels count from 0 but profiles from 1, the maximum included: 2 channels with a
        // maximum of 4 make 8 calls.
        for (int number = 1; number <= parts_->device.encoder.Numbers().max; ++number) VideoClip(channel, number);
    }
}

std::string Camera::Setting(const std::string& submenu, const std::string& key) const {
    const std::lock_guard lock(parts_->device.mutex);
    return parts_->device.settings[submenu].Get(key);
}

void Camera::Set(const std::string& submenu, const std::string& key, const std::string& value) {
    const std::lock_guard lock(parts_->device.mutex);
    parts_->device.settings[submenu].Set(key, value);
}

std::vector<std::string> Camera::Refusals() const {
    return parts_->device.router.Refusals();
}

void Camera::SetMotion(bool active, int channel) {
    if (Options().generation == Generation::Second) {
        return SetEvents({{ChannelKey(channel, "MotionDetection"), api2::Truth(active)}});
    }
    // The first generation reports motion for the whole device, so `channel` plays no part here.
    api1::ReportMotion(parts_->device, active);
}

void Camera::SetAlarmInput(int number, bool active) {
    if (Options().generation == Generation::Second) {
        return SetEvents({{fmt::format("AlarmInput.{}", number), api2::Truth(active)}});
    }
    // Locked only after the branch above, because SetEvents takes the same mutex itself.
    const std::lock_guard lock(parts_->device.mutex);
    api1::ReportInput(parts_->device, number, active);
}

void Camera::SetEvents(const Fields& states) {
    const std::lock_guard lock(parts_->device.mutex);
    api2::ReportEvents(parts_->device, states);
}

void Camera::RepeatEvents() {
    for (EventStream* stream : {&StatusStream(), &MotionStream(), &InputStream()}) stream->RepeatState();
}

EventStream& Camera::StatusStream() {
    return parts_->device.statusStream;
}

EventStream& Camera::MotionStream() {
    return parts_->device.motionStream;
}

EventStream& Camera::InputStream() {
    return parts_->device.inputStream;
}

}  // namespace sim
