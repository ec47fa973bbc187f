#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera/Login.h"
#include "camera/media/Formats.h"

namespace sim {

enum class Generation { First = 1, Second = 2 };

struct PictureSize {
    int width;
    int height;

    bool operator==(const PictureSize&) const = default;
};

/// One encoder setting of a channel. Profiles are numbered from 1.
struct Profile {
    std::string name;
    VideoFormat video;             ///< The camera sets `scene` to the channel, and the bit rate from the next two.
    bool fixed = true;             ///< The second generation refuses to change a fixed profile's codec.
    bool constantBitrate = false;  ///< Otherwise the bit rate is only a ceiling, which the clips stay under.
    int kilobitsPerSecond = 2048;
    int compression = 9;  ///< First generation only.
    bool audio = true;
};

/// What a second-generation camera detects besides motion, on every channel. From CGI version 2.5.2 it describes its
/// video analysis in JSON, before that in text.
struct AnalyticsOptions {
    bool areasAndLines = false;  ///< "VideoAnalytics." Entering, Exiting and Passing.
    bool sounds = false;         ///< "AudioAnalytics." Scream and Gunshot.
    bool objects = false;        ///< "ObjectDetection." Person and Vehicle.
    bool queues = false;         ///< "Queue.1.Level." High and Medium.
    /// Submenus that are merely on, such as "facedetection".
    std::vector<std::string> detections = {"tamperingdetection"};
    /// Runs Veltrix, with the area rule "Door" (Entering, Exiting), the line rule "Gate" and the object classes Person
    /// and Vehicle.Car.
    bool application = false;
};

/// What kind of camera to be.
struct CameraOptions {
    Generation generation = Generation::Second;
    std::string model = "KVX-2000";
    std::string serialNumber = "KS0000000001";
    std::string firmwareVersion = "1.10.02";
    std::string macAddress = "02:00:5E:10:00:01";
    std::string cgiVersion = "2.5.6";    ///< Second generation only.
    std::string videoStandard = "NTSC";  ///< First generation only.

    Login login;
    std::string address = "127.0.0.1";
    uint16_t httpPort = 0;  ///< 0 takes a free one.
    uint16_t httpsPort = 0;
    uint16_t rtspPort = 0;
    std::chrono::seconds sessionTimeout{60};

    int channels = 1;  ///< Second generation only.
    /// The first is the sensor's. The first generation numbers them from 1.
    std::vector<PictureSize> resolutions = {{1920, 1080}, {1280, 720}, {640, 480}, {320, 240}};
    /// Of each channel. None gives: 1 "MJPEG" at 320 x 240, 2 "H.264" at 640 x 480, 3 "H.265" (first generation:
    /// "MPEG4") at 320 x 240, and 4 "Mobile", H.264 at 320 x 240, which alone is not fixed.
    std::vector<Profile> profiles;
    std::optional<AudioCodec> audio = AudioCodec::Pcmu;
    bool audioOut = false;
    /// What the speaker's back-channel takes: PCMU, PCMA, L16 or G726.
    AudioCodec speaker = AudioCodec::Pcmu;
    /// Named on the back-channel's line ahead of `speaker`, which is still all that the speaker takes.
    std::optional<AudioCodec> speakerListsFirst;
    bool metadata = false;
    bool storage = false;  ///< Second generation only: offers what `Camera::Card()` holds.

    bool ptz = false;
    bool callButton = false;  ///< Comes with a proximity sensor and a tamper switch.
    int alarmInputs = 1;
    int alarmOutputs = 1;
    int corners = 2;  ///< How many points a motion window or a mask has: 2 or 4.
    AnalyticsOptions analytics;

    /// First generation only: rates are set as compression levels, not as bit rates.
    bool compressionLevels = true;
    /// First generation only: the frame rates that the capabilities list, such as "0.5,1,30". None lists 1 to 30.
    std::string frameRateSteps;
    /// First generation only: also has the second generation's flip submenu and event stream, as the last series do.
    bool transitional = false;
};

}  // namespace sim
