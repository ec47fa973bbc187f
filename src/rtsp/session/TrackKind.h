#pragma once

#include <cstddef>

/// A session sets up at most one track of each kind.
enum class ETrackKind { Video, Audio, Metadata, Backchannel };

inline constexpr std::size_t kTrackKinds = 4;
