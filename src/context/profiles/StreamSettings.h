/// The rate-control settings of one video stream, in the shape of the host's XML. Plain values: a copy shares
/// nothing with its source.
///
/// ToXml appends an element to `parent` and is false when there was nothing to write. FromXml reads the node's own
/// element and is false when it held nothing; it never removes a node, and a bad number counts as absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TiXmlElement;

namespace SS {

struct RangeVariable {
    std::string name;
    std::optional<std::uint32_t> min{};
    std::optional<std::uint32_t> max{};
    std::uint32_t value = 0;

    /// The nearest value within the bounds that are present.
    std::uint32_t Clamp(std::int64_t wanted) const;

    bool ToXml(TiXmlElement& parent) const;
    bool FromXml(const TiXmlElement& element);
    bool operator==(const RangeVariable&) const = default;
};

struct StepVariable {
    std::string name;
    std::optional<std::vector<std::string>> steps{};
    std::string value{};

    bool ToXml(TiXmlElement& parent) const;
    /// An element without "Steps" is no step variable.
    bool FromXml(const TiXmlElement& element);
    bool operator==(const StepVariable&) const = default;
};

/// One rate-control option.
struct BitrateXmlClass {
    std::string name;
    std::optional<StepVariable> qualitySteps{};
    std::optional<RangeVariable> quality{};
    std::optional<RangeVariable> minimumBitrate{};
    std::optional<RangeVariable> maximumBitrate{};
    std::optional<RangeVariable> targetBitrate{};
    bool selected = false;
    bool isDefault = false;
    bool enabled = true;  ///< A disabled option is not offered to the host.

    bool ToXml(TiXmlElement& parent) const;
    bool FromXml(const TiXmlElement& element);
    bool operator==(const BitrateXmlClass&) const = default;
};

/// The option slots.
enum class ERateControl { None = -1, CQ, CBR, MINMAX, CVBR };

struct RateControlXMLClass {
    std::string name = "RateControl";
    std::array<std::optional<BitrateXmlClass>, 4> options{};

    /// Not for None.
    std::optional<BitrateXmlClass>& Option(ERateControl slot) { return options.at(static_cast<std::size_t>(slot)); }
    const std::optional<BitrateXmlClass>& Option(ERateControl slot) const {
        return options.at(static_cast<std::size_t>(slot));
    }

    /// Unselects every other option.
    void SetSelected(ERateControl slot);
    /// The lowest selected slot.
    ERateControl GetSelected() const;

    bool ToXml(TiXmlElement& parent) const;
    bool FromXml(const TiXmlElement& element);
    bool operator==(const RateControlXMLClass&) const = default;
};

struct StreamSettings {
    std::string name = "StreamSettings";
    std::optional<RateControlXMLClass> rateControl{};

    void SetSelected(ERateControl slot);
    ERateControl GetSelected() const;

    /// The value of the constant-quality option, where there is one.
    void SetQuality(std::uint32_t value);
    /// -1 without that option, or when it has to be the selected one and is not.
    int GetQuality(bool onlyWhenSelected = false) const;

    bool ToXml(TiXmlElement& parent) const;
    bool FromXml(const TiXmlElement& element);
    bool operator==(const StreamSettings&) const = default;
};

/// Only the low eight bits of the quality count.
std::int64_t EstimateBitrate(std::uint32_t width, std::uint32_t height, std::uint32_t frameRate, std::uint32_t quality,
                             float factor);

}  // namespace SS
