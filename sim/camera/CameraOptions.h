#pragma once

#include <cstdint>
#include <string>

#include "camera/Login.h"

namespace sim {

enum class Generation { First = 1, Second = 2 };

/// What kind of camera to be.
struct CameraOptions {
    Generation generation = Generation::Second;
    std::string model = "KVX-2000";
    std::string serialNumber = "KS0000000001";
    std::string firmwareVersion = "1.10.02";
    std::string cgiVersion = "2.5.6";    ///< Second generation only.
    std::string videoStandard = "NTSC";  ///< First generation only.
    Login login;
    std::string address = "127.0.0.1";
    uint16_t httpPort = 0;  ///< 0 takes a free one.
    uint16_t httpsPort = 0;
};

}  // namespace sim
