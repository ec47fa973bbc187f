/// The camera's loudspeakers.
#pragma once

#include <cstdint>

class IKorvelDevice;

namespace KORVELPI::ordex2 {

/// Asks which of the bank's channels can play audio, and tells the device.
void RequestAudioOutputs(IKorvelDevice& device);
/// Reads the outputs back once the camera has agreed.
void SwitchAudioOutput(IKorvelDevice& device, std::uint32_t input, bool enable);

}  // namespace KORVELPI::ordex2
