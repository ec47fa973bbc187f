/// The records that go to the host's callback. Stateless but for the callback itself; any thread.
#pragma once

#include <korvelpi/korvelpi.h>

#include "common/ByteReader.h"
#include "common/EventValues.h"
#include "plugin/host/HostAddress.h"

class TiXmlDocument;

namespace ipPlugin {

void SetHostCallback(HostCallbackFunction callback);
/// The host's answer; negative when there is no host.
std::int32_t HostCallback(SHostRecord& record);

/// A record from the plug-in's own address, with everything else zero.
SHostRecord MakeRecord(EHostRecordKind kind, EHostRecordType type, const void* payload, std::size_t length);

/// At most 128 bytes of `codecData` are passed on.
std::int32_t SendVideoFrame(KORVELPI::ByteSpan frame, HostAddress address, ipcam::STimestamp time,
                            std::uint32_t mediaType, std::uint8_t frameType, std::uint8_t flags,
                            KORVELPI::ByteSpan codecData);
std::int32_t SendAudioFrame(KORVELPI::ByteSpan frame, HostAddress address, ipcam::STimestamp time,
                            std::uint32_t mediaType);

/// Gives back a buffer that the host passed to Write or IOCTL.
void ReleaseHostBuffer(const void* data);

void SendXmlDocument(const TiXmlDocument& document, EHostRecordKind kind);

}  // namespace ipPlugin
