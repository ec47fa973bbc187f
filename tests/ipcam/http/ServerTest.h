#pragma once

#include <gmock/gmock.h>

#include "camera/http/HttpServer.h"
#include "ipcam/http/DeviceCredentials.h"
#include "support/EventLoop.h"
#include "support/HostCapture.h"

namespace test {

/// A camera's web server with Digest login, and a loop whose clock moves only when told to.
class ServerTest : public testing::Test {
protected:
    ServerTest() { KORVELPI::Clock::Freeze(KORVELPI::Clock::Wall()); }

    HostCapture host;
    EventLoop loop;
    sim::EventStream events;
    sim::HttpServer server;
    ipcam::SDeviceCredentials login{sim::Login().user, sim::Login().password};
};

}  // namespace test
