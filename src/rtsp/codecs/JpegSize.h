#pragma once

#include <optional>

#include "common/ByteReader.h"
#include "rtsp/codecs/PictureSize.h"

/// The size that a JFIF picture's baseline frame header (SOF0) gives.
std::optional<SPictureSize> ReadJpegSize(KORVELPI::ByteSpan picture);
