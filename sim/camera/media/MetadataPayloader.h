#pragma once

namespace sim {

/// Registers the element "metadatapay", which GStreamer lacks: it sends each buffer as one ONVIF metadata document,
/// with the marker on its last packet.
void RegisterMetadataPayloader();

}  // namespace sim
