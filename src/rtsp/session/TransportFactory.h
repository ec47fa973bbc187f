#pragma once

#include <memory>

#include "platform/rtsp/Transport.h"
#include "rtsp/RtspSettings.h"

/// Applies the options that shape the URL and the tunnel's port.
void ApplyAddressOptions(transport::ContentStreamFragmentUri& uri);

transport::Options MakeTransportOptions(const transport::KmContentStreamUri& uri, const SRtspSettings& settings);

/// Null when the address has no host, or is of a kind that carries no RTSP.
std::unique_ptr<transport::ITransport> CreateTransport(const transport::KmContentStreamUri& uri,
                                                       const SRtspSettings& settings);
