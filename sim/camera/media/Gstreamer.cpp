#include "camera/media/Gstreamer.h"

#include <gio/gio.h>
#include <gst/gst.h>

#include <csignal>
#include <future>
#include <mutex>

#include "camera/media/MetadataPayloader.h"

// Present only in a process that runs under the leak checker.
extern "C" [[gnu::weak, gnu::visibility("default")]] void __lsan_disable();
extern "C" [[gnu::weak, gnu::visibility("default")]] void __lsan_enable();

namespace sim {
namespace {

void PauseLeakChecker() {
    if (__lsan_disable) __lsan_disable();
}

void ResumeLeakChecker() {
    if (__lsan_enable) __lsan_enable();
}

// While it is loaded GLib allocates a table that it later abandons on purpose. These two bracket the loading of the
// program's shared libraries.
[[gnu::used, gnu::section(".preinit_array")]] void (*beforeLibraries)() = PauseLeakChecker;
[[gnu::constructor(101)]] void AfterLibraries() {
    ResumeLeakChecker();
}

// GIO ignores SIGPIPE for the whole process, which would hide a careless write in the code under test. Its own
// sockets do not depend on that.
void LoadSocketsKeepingSigpipe() {
    struct sigaction before {};
    sigaction(SIGPIPE, nullptr, &before);
    g_type_class_ref(G_TYPE_SOCKET);
    sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace

void StartGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        PauseLeakChecker();
        gst_init(nullptr, nullptr);
        LoadSocketsKeepingSigpipe();
        RegisterMetadataPayloader();
        ResumeLeakChecker();
    });
}

MainLoop::MainLoop()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)), thread_(g_main_loop_run, loop_) {}

MainLoop::~MainLoop() {
    Run([this] { g_main_loop_quit(loop_); });
    thread_.join();
    // What is still due runs here, such as letting go of a client that closed. A source that holds the last
    // reference to an object that holds the context would keep both for good.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void MainLoop::Run(const std::function<void()>& task) {
    using Job = std::packaged_task<void()>;
    auto* job = new Job(task);
    std::future<void> done = job->get_future();
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<Job*>(data))();
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<Job*>(data); });
    Attach(source);
    done.get();
}

void MainLoop::Attach(GSource* source) {
    g_source_attach(source, context_);
    g_source_unref(source);
}

}  // namespace sim
