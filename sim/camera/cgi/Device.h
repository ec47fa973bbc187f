#pragma once

#include <map>
#include <mutex>
#include <string>

#include "camera/CameraOptions.h"
#include "camera/cgi/Encoder.h"
#include "camera/cgi/Router.h"
#include "camera/cgi/Settings.h"
#include "camera/http/EventStream.h"
#include "camera/media/MediaServer.h"
#include "camera/storage/Storage.h"

namespace sim {

/// What the requests of either generation work on. A subject is added by a function that registers its requests
/// with `router`; they run with `mutex` held.
struct Device {
    explicit Device(CameraOptions chosen)
        : options(std::move(chosen)),
          media({options.login, options.address, options.rtspPort, options.sessionTimeout,
                 options.storage ? &storage : nullptr, options.speakerListsFirst}),
          encoder(options, media) {}

    const CameraOptions options;
    Storage storage;
    MediaServer media;
    EventStream statusStream;
    EventStream motionStream;
    EventStream inputStream;

    std::mutex mutex;
    Router router;
    Encoder encoder;
    std::map<std::string, Settings> settings;  ///< By submenu.
};

}  // namespace sim
