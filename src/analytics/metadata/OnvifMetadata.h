/// The objects that an ONVIF metadata document describes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/Clock.h"
#include "common/EventValues.h"

namespace KORVELPI {

struct SOnvifColor {
    std::string Name;
    double Confidence = 0;

    bool operator==(const SOnvifColor&) const = default;
};

struct SOnvifVehicleInfo {
    std::string Type;
    double TypeLikelihood = 0;
    std::optional<SOnvifColor> Color;
};

struct SOnvifHumanBody {
    std::string Gender;
    std::optional<SOnvifColor> Tops;
    std::optional<SOnvifColor> Bottoms;
};

struct SOnvifHumanFace {
    std::string Gender;
    std::string AgeType;
    std::vector<std::string> Accessories;
};

using SOnvifObjectDetails = std::variant<std::monostate, SOnvifVehicleInfo, SOnvifHumanBody, SOnvifHumanFace>;

/// After the frame's transformation, x runs from -1 at the left to 1, and y from -1 at the bottom to 1.
struct SOnvifBox {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    bool operator==(const SOnvifBox&) const = default;
};

struct SOnvifObject {
    std::string ObjectId;
    std::optional<SOnvifBox> Box;
    std::string ClassType;
    double ClassLikelihood = 0;
    SOnvifObjectDetails Details;
};

struct SOnvifMetadataFrame {
    WallTime Time;
    double TranslateX = 0;
    double TranslateY = 0;
    double ScaleX = 1;
    double ScaleY = 1;
    std::string Colorspace;  ///< Of the colours that name none.
    std::vector<SOnvifObject> Objects;
};

/// Reads the document's first frame; a document that is malformed or has none gives a frame without objects.
/// Names are matched with their customary prefixes ("tt:", "fc:", "bd:"), not by namespace.
SOnvifMetadataFrame ParseOnvifMetadataDocument(std::string_view text);

/// The box in the host's grid, cut at the edges of the picture.
ipcam::SGenericRectangle<int> TransformOnvifBox(const SOnvifBox& box, ipcam::SPointBase<double> translate,
                                                ipcam::SPointBase<double> scale);

}  // namespace KORVELPI
