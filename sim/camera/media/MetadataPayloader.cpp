/*
 * Splits each XML document over as many RTP packets as the MTU demands. Registration derives an
 * element type from GstRTPBasePayload, and `InitClass` plugs two functions into it: `SetCaps`
 * announces the RTP format once the input's caps are known, and `SendDocument` then runs for each
 * buffer.
 */
#include "camera/media/MetadataPayloader.h"

#include <gst/rtp/rtp.h>

#include <algorithm>

namespace sim {
namespace {

constexpr guint32 kClockRate = 90000;

gboolean SetCaps(GstRTPBasePayload* payloader, GstCaps*) {
    gst_rtp_base_payload_set_options(payloader, "application", TRUE, "VND.ONVIF.METADATA", kClockRate);
    return gst_rtp_base_payload_set_outcaps(payloader, nullptr);
}

GstFlowReturn SendDocument(GstRTPBasePayload* payloader, GstBuffer* document) {
    // What fits in a packet after the 12-byte RTP header. With an MTU of 1400 that is 1388, so a
    // document of 3000 bytes goes out as 1388, 1388 and 224, and only the third gets the marker.
    // An empty document sends nothing.
    const gsize room = gst_rtp_buffer_calc_payload_len(GST_RTP_BASE_PAYLOAD_MTU(payloader), 0, 0);
    const gsize total = gst_buffer_get_size(document);
    GstFlowReturn result = GST_FLOW_OK;
    for (gsize at = 0; at < total && result == GST_FLOW_OK; at += room) {
        GstBuffer* packet = gst_rtp_base_payload_allocate_output_buffer(payloader, 0, 0, 0);
        GstRTPBuffer header = GST_RTP_BUFFER_INIT;
        gst_rtp_buffer_map(packet, GST_MAP_WRITE, &header);
        gst_rtp_buffer_set_marker(&header, at + room >= total);
        gst_rtp_buffer_unmap(&header);
        // Appends a slice of the document behind the header, which is why the packet was allocated
        // without payload.
        gst_buffer_copy_into(packet, document, GST_BUFFER_COPY_MEMORY, at, std::min(room, total - at));
        // One time for all the parts gives them the same RTP timestamp.
        GST_BUFFER_PTS(packet) = GST_BUFFER_PTS(document);
        result = gst_rtp_base_payload_push(payloader, packet);
    }
    // The handler owns its input buffer, also when a push has failed.
    gst_buffer_unref(document);
    return result;
}

void InitClass(gpointer type, gpointer) {
    static GstStaticPadTemplate sink =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-onvif-metadata"));
    static GstStaticPadTemplate source =
        GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-rtp"));
    auto* element = static_cast<GstElementClass*>(type);
    gst_element_class_add_static_pad_template(element, &sink);
    gst_element_class_add_static_pad_template(element, &source);
    gst_element_class_set_static_metadata(element, "ONVIF metadata payloader", "Codec/Payloader/Network/RTP",
                                          "Sends XML documents over RTP", "KorvelPI");
    auto* payloader = static_cast<GstRTPBasePayloadClass*>(type);
    payloader->set_caps = SetCaps;
    payloader->handle_buffer = SendDocument;
}

}  // namespace

void RegisterMetadataPayloader() {
    const GType type =
        g_type_register_static_simple(GST_TYPE_RTP_BASE_PAYLOAD, "SimMetadataPayloader", sizeof(GstRTPBasePayloadClass),
                                      InitClass, sizeof(GstRTPBasePayload), nullptr, GTypeFlags{});
    gst_element_register(nullptr, "metadatapay", GST_RANK_NONE, type);
}

}  // namespace sim
