/// A device's PTZ record as the host and an Ordex 1 camera describe it.
#pragma once

#include <cstdint>

#include "common/ReplyParsers.h"

class CDevice;
class TiXmlElement;

namespace KORVELPI {

/// True when the element held presets; `full` starts a new record. Only primary contexts move a camera, so a
/// `Context`'s element, which names its stream, changes just the record.
bool ApplyPtzXml(CDevice& device, const TiXmlElement& element, bool full, std::uint32_t stream = 0);
/// Appends `PTZ`, when the device has a record.
void WritePtzXml(CDevice& device, TiXmlElement& parent);

/// Reads the PTZ keys of a capability reply, for input 0.
void ReadOrdex1Ptz(CDevice& device, const ReplyMap& reply);

}  // namespace KORVELPI
