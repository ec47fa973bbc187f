/// The values that events carry to the host.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/Clock.h"

namespace ipcam {

/// The host's coordinates run from 0 to this along each side of the picture.
inline constexpr int kGridSize = 10000;

template <typename T>
struct SPointBase {
    T x{};
    T y{};

    bool operator==(const SPointBase&) const = default;
};

/// One corner and the opposite one.
template <typename T>
struct SGenericRectangle {
    T x1{};
    T y1{};
    T x2{};
    T y2{};

    bool operator==(const SGenericRectangle&) const = default;
};

/// One named value of a detected object.
struct SEventProperty {
    std::string name;
    std::variant<std::monostate, SGenericRectangle<int>, SPointBase<int>, std::string, int, double> value;
    double confidence = 0;  ///< 0 when there is none.

    bool operator==(const SEventProperty&) const = default;
};

/// The properties of one detected object.
using EventObject = std::vector<SEventProperty>;

/// A time as the host takes it.
struct STimestamp {
    std::int64_t seconds = 0;
    std::uint32_t milliseconds = 0;

    static STimestamp FromNanoseconds(std::int64_t sinceEpoch);
    static STimestamp From(KORVELPI::WallTime time);
    static STimestamp Now();
    /// Now, with the milliseconds left at 0.
    static STimestamp ThisSecond();

    bool operator==(const STimestamp&) const = default;
};

}  // namespace ipcam

namespace KORVELPI {

std::string PointToWkt(ipcam::SPointBase<int> point);
std::string RectToPolygonWkt(const ipcam::SGenericRectangle<int>& rectangle);

}  // namespace KORVELPI
