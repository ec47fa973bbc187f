/*
 * Connects to the signals of GStreamer's RTSP server for each client. The signals before a request
 * can refuse it by returning a status, and the one before a reply is sent logs the request with
 * the status it got. Planned faults and the hold on PLAY are shared under the mutex, so other
 * threads can change them while the server's loop runs the handlers.
 */
#include "camera/media/ClientWatch.h"

#include <sstream>

#include "camera/GlibPointers.h"
#include "camera/media/Gstreamer.h"
#include "camera/media/Tracks.h"

namespace sim {
namespace {

constexpr char kLatestUrlKey[] = "latest-url";
/// So that a test which never releases a held PLAY leaves the server serving.
constexpr std::chrono::seconds kLongestHold{10};
constexpr const char* kRequestSignals[] = {
    "pre-options-request", "pre-describe-request", "pre-setup-request",         "pre-play-request",
    "pre-pause-request",   "pre-teardown-request", "pre-get-parameter-request", "pre-set-parameter-request"};

/// The server describes a track in one codec only.
void ListFirst(GstRTSPMessage& reply, AudioCodec codec) {
    guint8* body = nullptr;
    guint size = 0;
    // A reply without a body, such as an error, is left as it is.
    if (gst_rtsp_message_get_body(&reply, &body, &size) != GST_RTSP_OK || size == 0) return;
    const std::string description = ListOnBackchannelFirst(std::string(reinterpret_cast<char*>(body), size), codec);
    // GStreamer copies the data, so the local string may go.
    gst_rtsp_message_set_body(&reply, reinterpret_cast<const guint8*>(description.data()), description.size());
}

RtspRequest ReadRequest(const GstRTSPContext& context) {
    RtspRequest request = ReadRtspRequest(*context.request);
    request.tunnelled = context.conn && gst_rtsp_connection_is_tunneled(context.conn);
    return request;
}

}  // namespace

RtspRequest ReadRtspRequest(GstRTSPMessage& message) {
    GstRTSPMethod method = GST_RTSP_INVALID;
    const gchar* url = nullptr;
    gst_rtsp_message_parse_request(&message, &method, &url, nullptr);
    // An invalid method has no text, and the name is then left empty.
    const gchar* name = gst_rtsp_method_as_text(method);
    RtspRequest request{.method = name ? name : "", .url = url ? url : ""};

    // GStreamer writes the headers out as text, which is then split again.
    GString* text = g_string_new("");
    gst_rtsp_message_append_headers(&message, text);
    std::istringstream lines(TakeText(g_string_free(text, FALSE)));
    // In "CSeq: 3\r\n" the name ends at the first colon and the value at "\r", which leaves " 3";
    // substr drops the space. The "\n" is skipped as white space before the next name. Later
    // colons stay in the value, and a repeated header keeps its last value.
    for (std::string header, value; std::getline(lines >> std::ws, header, ':') && std::getline(lines, value, '\r');) {
        request.headers[TakeText(g_ascii_strdown(header.c_str(), -1))] = value.substr(1);
    }
    return request;
}

void ClientWatch::Watch(GstRTSPClient* client) {
    Signal<void(GstRTSPClient*, GstRTSPContext*, GstRTSPMessage*)>::Connect(
        client, "send-message", [this](GstRTSPClient* self, GstRTSPContext* context, GstRTSPMessage* reply) {
            // The server can also send messages that answer no request; those are not logged.
            if (!context || !context->request || reply->type != GST_RTSP_MESSAGE_RESPONSE) return;
            RtspRequest request = ReadRequest(*context);
            request.status = reply->type_data.response.code;
            // The signal comes before the reply is sent, so this changes what the client receives.
            if (request.method == "DESCRIBE" && backchannelListsFirst_) ListFirst(*reply, *backchannelListsFirst_);
            // "*" addresses the server and no media, so the URL before it is kept. The client
            // object owns the copied string and frees it when it is replaced or the client ends.
            if (request.url != "*") {
                g_object_set_data_full(G_OBJECT(self), kLatestUrlKey, g_strdup(request.url.c_str()), g_free);
            }
            log_.Add(std::move(request));
        });
    Signal<void(GstRTSPClient*, GstRTSPSession*)>::Connect(client, "new-session", [this](auto*, auto* session) {
        // Read when a session begins, so a new timeout leaves existing sessions alone. Without the
        // zero, GStreamer would add its own grace period.
        const auto seconds = static_cast<guint>(sessionTimeout_.load().count());
        g_object_set(session, "timeout", seconds, "extra-timeout", 0U, nullptr);
    });
    // Before the media plays, so that none of it is sent while the PLAY waits.
    Signal<GstRTSPStatusCode(GstRTSPClient*, GstRTSPContext*)>::Connect(
        client, "pre-play-request", [this](auto*, auto*) { return AwaitRelease(); });
    // PLAY gets a second handler here. Handlers run in the order in which they were connected, so
    // its fault is looked up after the hold, and one planned during the hold still applies.
    for (const char* name : kRequestSignals) {
        Signal<GstRTSPStatusCode(GstRTSPClient*, GstRTSPContext*)>::Connect(
            client, name, [this](auto*, GstRTSPContext* context) { return TakeFault(ReadRequest(*context)); });
    }
}

std::string ClientWatch::LatestUrl(GstRTSPClient* client) {
    const auto* url = static_cast<const char*>(g_object_get_data(G_OBJECT(client), kLatestUrlKey));
    return url ? url : "";
}

void ClientWatch::Plan(PlannedFault fault) {
    const std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void ClientWatch::ClearFaults() {
    const std::lock_guard lock(mutex_);
    faults_.clear();
}

void ClientWatch::HoldPlays() {
    const std::lock_guard lock(mutex_);
    holdingPlays_ = true;
}

void ClientWatch::ReleasePlays() {
    {
        const std::lock_guard lock(mutex_);
        // Changed under the lock, so that a PLAY between its check and its wait cannot miss the
        // notification.
        holdingPlays_ = false;
    }
    released_.notify_all();
}

size_t ClientWatch::HeldPlays() const {
    const std::lock_guard lock(mutex_);
    return heldPlays_;
}

GstRTSPStatusCode ClientWatch::AwaitRelease() {
    std::unique_lock lock(mutex_);
    ++heldPlays_;
    // Waiting gives up the lock, which lets HeldPlays and ReleasePlays in. Without a hold it
    // returns at once and keeps the lock, so that PLAY is never seen as held. Running out of time
    // does not end the hold: the next PLAY waits again.
    released_.wait_for(lock, kLongestHold, [this] { return !holdingPlays_; });
    --heldPlays_;
    return GST_RTSP_STS_OK;
}

GstRTSPStatusCode ClientWatch::TakeFault(const RtspRequest& request) {
    const std::lock_guard lock(mutex_);
    // The first matching plan with uses left wins. Two plans for PLAY with one use each, 454 and
    // then 503, fail two requests in that order, and the third gets 200. An empty URL pattern
    // matches every URL.
    for (auto& [method, urlPattern, status, times] : faults_) {
        if (times <= 0 || method != request.method || request.url.find(urlPattern) == std::string::npos) continue;
        --times;
        return static_cast<GstRTSPStatusCode>(status);
    }
    return GST_RTSP_STS_OK;
}

}  // namespace sim
