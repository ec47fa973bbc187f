/*
 * Builds media factories and feeds the pipelines that come out of them. `MakeFactory` writes a
 * launch line and connects to "media-configure"; for each new media `Configure` then attaches
 * clips to the sources, listens to the speaker and has `Track` enter the media in `running_`.
 * `PushMetadata` goes through that list, and `AwaitEnd` waits for it to empty. `mutex_` guards the
 * list and the heard packets, which several threads touch. A `Pipelines` must be owned by a
 * `shared_ptr`, because its handlers keep it alive through `shared_from_this`.
 */
#include "camera/media/Pipelines.h"

#include <fmt/core.h>
#include <gst/app/gstappsrc.h>

#include "camera/media/Clip.h"
#include "camera/media/Gstreamer.h"
#include "camera/media/Tracks.h"

namespace sim {
namespace {

constexpr std::chrono::seconds kEndLimit{5};
constexpr guint kBackchannelLatencyMs = 20;
constexpr char kPathKey[] = "mount-path";
// The server describes a track only once it has seen a packet of it.
constexpr std::string_view kOpeningDocument =
    R"(<?xml version="1.0" encoding="UTF-8"?><tt:MetadataStream xmlns:tt="http://www.onvif.org/ver10/schema"/>)";

/// The speaker keeps whole packets, so that their headers can be checked too.
std::string BackchannelLaunchLine(AudioCodec codec) {
    // The server looks for the name "depay_backchannel"; a plain capsfilter takes that place, so
    // nothing strips the RTP headers. `async=false` lets the pipeline start without a first
    // packet, which a client may never send, and `signal-handoffs` makes the sink report each
    // buffer.
    return fmt::format(
        "( capsfilter name=depay_backchannel caps={} ! "
        "fakesink name=speaker async=false sync=false signal-handoffs=true )",
        BackchannelCaps(codec));
}

// The server collects the tracks as pay0, pay1 and so on, so the numbers must have no gaps. The
// shared counter sees to that: audio and metadata without video become pay0 and pay1.
std::string LaunchLine(const StreamContent& content) {
    std::string line;
    int tracks = 0;
    const auto add = [&](std::string_view name, const TrackForm& form) {
        // Without the tee, a track that the client does not set up would put the whole pipeline in error.
        line += fmt::format(R"(appsrc name={} is-live=true format=time caps="{}" ! tee allow-not-linked=true ! )"
                            "clocksync ! {} name=pay{} ",
                            name, form.caps, form.payloader, tracks++);
    };
    if (content.video) add("video", FormOf(*content.video));
    if (content.audio) add("audio", FormOf(*content.audio));
    if (content.metadata) add("metadata", {"application/x-onvif-metadata", "metadatapay pt=107"});
    return "( " + line + ")";
}

// Empty when the pipeline has no element of that name, which is how `Configure` notices a missing
// speaker or metadata track.
Ref<GstElement> Find(GstRTSPMedia* media, const char* name) {
    const Ref<GstElement> bin(gst_rtsp_media_get_element(media));
    return Ref<GstElement>(gst_bin_get_by_name(GST_BIN(bin.get()), name));
}

void FeedInLoop(GstElement* source, const Clip& clip) {
    // The source asks again whenever it runs low, and each request pushes one frame. The count
    // lives in the handler, so each media starts with frame 0. Holding the clip by reference works
    // because `GetClip` results live as long as the process.
    Signal<void(GstElement*, guint)>::Connect(
        source, "need-data", [&clip, sent = size_t{0}](auto* self, guint) mutable { PushFrame(self, clip, sent++); });
}

void PushDocument(GstElement* source, std::string_view document) {
    GstBuffer* buffer = gst_buffer_new_memdup(document.data(), document.size());
    const GstClockTime now = gst_element_get_current_running_time(source);
    // Stamped with the present running time, so that the document is due at once. Before the
    // pipeline has a clock there is no such time, and 0 stands in.
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_IS_VALID(now) ? now : 0;
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
}

}  // namespace

Ref<GstRTSPMediaFactory> Pipelines::MakeFactory(const std::string& path, const StreamContent& content) {
    Ref<GstRTSPMediaFactory> factory(gst_rtsp_onvif_media_factory_new());
    gst_rtsp_media_factory_set_media_gtype(factory.get(), GST_TYPE_RTSP_ONVIF_MEDIA);
    gst_rtsp_media_factory_set_launch(factory.get(), LaunchLine(content).c_str());
    gst_rtsp_media_factory_set_protocols(factory.get(),
                                         GstRTSPLowerTrans(GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP));
    gst_rtsp_media_factory_set_latency(factory.get(), kBackchannelLatencyMs);
    if (content.backchannel) {
        gst_rtsp_onvif_media_factory_set_backchannel_launch(GST_RTSP_ONVIF_MEDIA_FACTORY(factory.get()),
                                                            BackchannelLaunchLine(*content.backchannel).c_str());
    }
    Signal<void(GstRTSPMediaFactory*, GstRTSPMedia*)>::Connect(
        factory.get(), "media-configure",
        [self = shared_from_this(), path, content](auto*, auto* media) { self->Configure(media, path, content); });
    return factory;
}

std::string Pipelines::PathOf(GstRTSPMedia* media) {
    // Needs a media that has been through `Configure`, which sets the key before anything else.
    return static_cast<const char*>(g_object_get_data(G_OBJECT(media), kPathKey));
}

void Pipelines::Configure(GstRTSPMedia* media, const std::string& path, const StreamContent& content) {
    g_object_set_data_full(G_OBJECT(media), kPathKey, g_strdup(path.c_str()), g_free);
    try {
        if (content.video) FeedInLoop(Find(media, "video").get(), GetClip(*content.video));
        if (content.audio) FeedInLoop(Find(media, "audio").get(), GetClip(*content.audio));
    } catch (const std::exception& error) {
        g_warning("no clip for %s: %s", path.c_str(), error.what());
    }
    if (const auto speaker = Find(media, "speaker")) RecordBackchannel(speaker.get());
    auto metadata = Find(media, "metadata");
    if (metadata) {
        Signal<void(GstElement*, guint)>::Connect(metadata.get(), "need-data",
                                                  [opened = false](GstElement* source, guint) mutable {
                                                      // The signal comes again and again, but the opening
                                                      // document goes out once for each media.
                                                      if (!std::exchange(opened, true))
                                                          PushDocument(source, kOpeningDocument);
                                                  });
    }
    // Without a metadata track the moved reference is empty. The entry is still needed for
    // `AwaitEnd`.
    Track(media, {path, std::move(metadata)});
}

void Pipelines::RecordBackchannel(GstElement* sink) {
    Signal<void(GstElement*, GstBuffer*, GstPad*)>::Connect(
        sink, "handoff", [self = shared_from_this()](auto*, GstBuffer* buffer, auto*) {
            std::optional<HeardPacket> packet = ReadRtp(buffer);
            if (!packet) return;
            const std::lock_guard lock(self->mutex_);
            self->heard_.push_back(std::move(*packet));
        });
}

void Pipelines::Track(GstRTSPMedia* media, Running running) {
    using Farewell = std::function<void()>;
    const std::lock_guard lock(mutex_);
    // The iterator is kept for the later erase, so `running_` must be a container whose iterators
    // survive other insertions and removals.
    const auto entry = running_.insert(running_.end(), std::move(running));
    auto* farewell = new Farewell([self = shared_from_this(), entry] {
        const std::lock_guard endLock(self->mutex_);
        self->running_.erase(entry);
        self->ended_.notify_all();
    });
    // GLib calls the destroy function when the media is finalized, so an entry leaves the list
    // exactly when its media is gone.
    g_object_set_data_full(G_OBJECT(media), "farewell", farewell, [](gpointer data) {
        const std::unique_ptr<Farewell> owned(static_cast<Farewell*>(data));
        (*owned)();
    });
}

void Pipelines::PushMetadata(std::string_view document, std::string_view pathPattern) {
    const std::lock_guard lock(mutex_);
    for (const auto& [path, source] : running_) {
        // The lock keeps the entry, and with it the source, from being removed during the push.
        if (source && path.find(pathPattern) != path.npos) PushDocument(source.get(), document);
    }
}

std::vector<HeardPacket> Pipelines::BackchannelPackets() const {
    const std::lock_guard lock(mutex_);
    return heard_;
}

void Pipelines::AwaitEnd() {
    std::unique_lock lock(mutex_);
    // The wait gives up the mutex, which the farewells need for removing their entries. After five
    // seconds it warns and returns, so that a stuck pipeline cannot hang the caller.
    if (!ended_.wait_for(lock, kEndLimit, [this] { return running_.empty(); })) {
        g_warning("%zu pipelines have not ended", running_.size());
    }
}

}  // namespace sim
