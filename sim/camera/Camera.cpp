#include "camera/Camera.h"

#include <fmt/core.h>

namespace sim {

Camera::Camera(CameraOptions options)
    : options_(std::move(options)), http_({options_.login, options_.address, options_.httpPort, options_.httpsPort}) {
    if (options_.generation == Generation::Second) {
        http_.Handle("/qvx-cgi/system.cgi?msubmenu=deviceinfo&action=view",
                     {.body = fmt::format("Model={}\r\nSerialNumber={}\r\nFirmwareVersion={}\r\nCGIVersion={}\r\n",
                                          options_.model, options_.serialNumber, options_.firmwareVersion,
                                          options_.cgiVersion)});
    } else {
        http_.Handle("/cgi-bin/about.cgi?msubmenu=about&action=view2",
                     {.body = fmt::format("model:{}\r\nserial:{}\r\nversion:{}\r\nbroadcasting:{}\r\n", options_.model,
                                          options_.serialNumber, options_.firmwareVersion, options_.videoStandard)});
    }
}

}  // namespace sim
