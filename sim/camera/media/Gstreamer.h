#pragma once

#include <gst/rtsp-server/rtsp-server.h>
// The ONVIF headers do not declare their linkage.
extern "C" {
#include <gst/rtsp-server/rtsp-onvif-server.h>
}

#include <functional>
#include <thread>
#include <utility>

namespace sim {

/// Initialises GStreamer, once for the process.
void StartGstreamer();

/// Connects a handler that lives as long as the object. `Signature` is the signal's, without its user data.
template <typename Signature>
struct Signal;

template <typename Result, typename... Arguments>
struct Signal<Result(Arguments...)> {
    using Handler = std::function<Result(Arguments...)>;

    static void Connect(gpointer object, const char* name, Handler handler) {
        g_signal_connect_data(object, name, G_CALLBACK(Call), new Handler(std::move(handler)), Free, GConnectFlags{});
    }

private:
    static Result Call(Arguments... arguments, gpointer handler) {
        return (*static_cast<Handler*>(handler))(arguments...);
    }
    static void Free(gpointer handler, GClosure*) { delete static_cast<Handler*>(handler); }
};

/// A GLib main loop on its own thread.
class MainLoop {
public:
    MainLoop();
    ~MainLoop();

    /// Runs a task on the loop's thread and waits for it.
    void Run(const std::function<void()>& task);
    /// Dispatches the source on the loop's thread for as long as the loop lives, and takes the caller's reference.
    void Attach(GSource* source);

private:
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
};

}  // namespace sim
