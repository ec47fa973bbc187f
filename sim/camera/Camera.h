#pragma once

#include "camera/CameraOptions.h"
#include "camera/http/HttpServer.h"

namespace sim {

/// A stand-in for a Korvel camera or encoder. It runs from its construction, in real time, on its own threads.
class Camera {
public:
    explicit Camera(CameraOptions options = {});

    const CameraOptions& Options() const { return options_; }
    /// Ports, the request log, faults, and handlers that replace the camera's own.
    HttpServer& Http() { return http_; }

    /// Switches the camera off and on again; it keeps its ports and settings.
    void Stop() { http_.Stop(); }
    void Start() { http_.Start(); }

private:
    const CameraOptions options_;
    HttpServer http_;
};

}  // namespace sim
