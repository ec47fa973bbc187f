/// A device's PTZ record as the host and an Ordex 1 camera describe it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "common/ReplyParsers.h"

class CDevice;
class TiXmlElement;

namespace KORVELPI {

/// The host's `Presets` elements for inputs that do not take part in PTZ yet, by input.
using HeldPresets = std::map<std::uint32_t, std::unique_ptr<TiXmlElement>>;

/// True when the element held presets or turned the host's switch; `full` starts the host's part of the record anew,
/// and the camera's speeds and limits stay. Presets for an input that does not take part in PTZ yet are held for it.
/// Only primary contexts move a camera, so a `Context`'s element, which names its stream, changes just the record.
bool ApplyPtzXml(CDevice& device, const TiXmlElement& element, bool full, std::uint32_t stream = 0);
/// Gives the held presets to the inputs that now take part in PTZ. True when any of them changed.
bool ApplyHeldPresets(CDevice& device);
/// Appends `PTZ`, when the device has a record.
void WritePtzXml(CDevice& device, TiXmlElement& parent);

/// Reads the PTZ keys of a capability reply, for input 0.
void ReadOrdex1Ptz(CDevice& device, const ReplyMap& reply);

}  // namespace KORVELPI
