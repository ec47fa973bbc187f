#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera/CameraOptions.h"
#include "camera/http/HttpServer.h"
#include "camera/media/MediaServer.h"
#include "camera/storage/Storage.h"

namespace sim {

/// A stand-in for a Korvel camera or encoder. It runs from its construction, in real time, on its own threads.
class Camera {
public:
    explicit Camera(CameraOptions options = {});
    ~Camera();

    const CameraOptions& Options() const;
    /// Ports, request logs and faults. A handler given to `Http()` replaces the camera's own.
    HttpServer& Http();
    MediaServer& Media();
    /// What it has recorded itself, and the replays of that. Empty at first.
    Storage& Card();

    /// Switches the camera off and on again; it keeps its ports and settings.
    void Stop();
    void Start();

    Profile GetProfile(int channel, int number) const;
    /// As if changed on the camera's own page. A change of the video cuts the profile's clients off.
    void SetProfile(int channel, int number, const Profile& profile);
    std::string StreamPath(int channel, int number) const;
    /// The clip that a profile is serving.
    const Clip& VideoClip(int channel, int number) const;
    /// Makes the clips of all profiles now, so that no client has to wait for ffmpeg.
    void MakeClips() const;

    /// Any other setting, by its submenu and its key as the view gives it: ("flip", "Channel.0.Rotate"). Empty when
    /// there is none. Motion windows are in "videoanalysis" for both of its forms, masks in "privacy" as
    /// "Channel.0.Mask.1.Coordinate", relays in "alarmoutput" as "AlarmOutput.1.State" ("output" and "1" in the first
    /// generation), the last movement in "ptz".
    std::string Setting(const std::string& submenu, const std::string& key) const;
    /// An empty value removes the key.
    void Set(const std::string& submenu, const std::string& key, const std::string& value);
    /// The requests that the camera answered with "NG", each with the reason.
    std::vector<std::string> Refusals() const;

    /// These change a state, which goes with all the others to the stream's present and future clients.
    void SetMotion(bool active, int channel = 0);
    void SetAlarmInput(int number, bool active);  ///< Numbered from 1.
    /// Lines of the second generation's stream: {{"Channel.0.CallRequest", "True"}}.
    void SetEvents(const Fields& states);
    /// Sends the states again, as cameras do to keep their streams alive.
    void RepeatEvents();

    EventStream& StatusStream();  ///< Second generation.
    EventStream& MotionStream();  ///< First generation.
    EventStream& InputStream();   ///< First generation.

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace sim
