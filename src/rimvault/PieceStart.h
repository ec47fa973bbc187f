/// How a piece of a download begins where the piece before it, on the same channel, ended inside their stretch.
#pragma once

#include <chrono>
#include <optional>

#include "common/Clock.h"

namespace ipcam {

enum class EPieceStart {
    /// At its time, or at its stretch's start.
    Plain,
    /// With the key picture at which the piece before it ended, which is its own first picture.
    Meeting,
    /// Just after the last picture that the piece before it filed, which found no key picture after its end: the
    /// camera may have nothing more of the stretch.
    AfterLastPicture,
};

struct SPieceStart {
    KORVELPI::WallTime time;
    EPieceStart kind = EPieceStart::Plain;
    /// After the last picture: the usual interval between the pictures that the piece before filed, by which this
    /// one is judged until it files its own. None where they showed none.
    std::optional<std::chrono::nanoseconds> interval;

    bool operator==(const SPieceStart&) const = default;
};

}  // namespace ipcam
