#include "analytics/metadata/OnvifMetadata.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "analytics/metadata/ColorNames.h"
#include "common/Text.h"
#include "common/Times.h"

namespace KORVELPI {
namespace {

/// Every reader below takes null for a missing element.
using Element = const tinyxml2::XMLElement*;

Element Child(Element parent, const char* name) {
    return parent ? parent->FirstChildElement(name) : nullptr;
}

/// Cameras differ in the prefix of some elements.
Element EitherChild(Element parent, const char* name, const char* otherName) {
    const Element child = Child(parent, name);
    return child ? child : Child(parent, otherName);
}

std::string_view GetChildText(const char* name, Element parent) {
    const Element child = Child(parent, name);
    const char* text = child ? child->GetText() : nullptr;
    return text ? text : "";
}

std::string_view TextAttribute(Element element, const char* name, std::string_view fallback = {}) {
    const char* text = element ? element->Attribute(name) : nullptr;
    return text ? text : fallback;
}

double ToNumber(std::string_view text, double fallback = 0) {
    const auto number = ParseLeadingDouble(text);
    return number && std::isfinite(*number) ? *number : fallback;
}

double NumberAttribute(Element element, const char* name, double fallback = 0) {
    return ToNumber(TextAttribute(element, name), fallback);
}

std::pair<double, double> ReadVector(Element element) {
    return {NumberAttribute(element, "x"), NumberAttribute(element, "y")};
}

/// Some cameras give it in percent.
double Likelihood(Element element) {
    const double likelihood = NumberAttribute(element, "Likelihood");
    return likelihood > 1 ? likelihood / 100 : likelihood;
}

/// The colours of one descriptor, in document order.
struct SOnvifColorCluster {
    void Add(std::string_view name, double confidence, bool best) {
        if (best) BestIndex = Colors.size();
        Colors.push_back({std::string(name), confidence});
    }
    std::optional<SOnvifColor> Best() const { return Colors.empty() ? std::nullopt : std::optional(Colors[BestIndex]); }

    std::vector<SOnvifColor> Colors;
    std::size_t BestIndex = 0;
};

/// Likelihoods compete with likelihoods and weights with weights; a colour that the camera names displaces either; of
/// equals the later wins.
SOnvifColorCluster ParseColorCluster(const SOnvifMetadataFrame& frame, Element descriptor) {
    SOnvifColorCluster result;
    double bestLikelihood = 0;
    double bestWeight = 0;
    for (Element cluster = Child(descriptor, "tt:ColorCluster"); cluster;
         cluster = cluster->NextSiblingElement("tt:ColorCluster")) {
        const Element color = Child(cluster, "tt:Color");
        const std::string_view given = GetChildText("tt:ColorString", cluster);
        if (!color || (given.empty() && TextAttribute(color, "Colorspace", frame.Colorspace) != "RGB")) continue;

        const std::string_view name =
            RgbToColorName(NumberAttribute(color, "X"), NumberAttribute(color, "Y"), NumberAttribute(color, "Z"));
        const auto compete = [&](double score, double& bestScore) {
            result.Add(name.empty() ? "Gray" : name, score, score >= bestScore);
            bestScore = std::max(bestScore, score);
        };
        if (const double likelihood = Likelihood(color); likelihood > 0) {
            compete(likelihood, bestLikelihood);
        } else if (IsKnownColorName(given)) {
            result.Add(given, 1, true);
        } else if (const double weight = ToNumber(GetChildText("tt:Weight", cluster)); weight > 0) {
            compete(weight, bestWeight);
        } else if (result.Colors.empty() && !name.empty()) {
            result.Add(name, 1, true);
        }
    }
    return result;
}

SOnvifVehicleInfo ParseVehicle(const SOnvifMetadataFrame& frame, Element vehicle, Element appearance) {
    auto color = ParseColorCluster(frame, Child(vehicle, "tt:Color")).Best();
    if (!color) color = ParseColorCluster(frame, Child(appearance, "tt:Color")).Best();
    return {std::string(GetChildText("tt:Type", vehicle)), Likelihood(Child(vehicle, "tt:Type")), std::move(color)};
}

SOnvifHumanBody ParseHumanBody(const SOnvifMetadataFrame& frame, Element body) {
    const auto colorOf = [&](const char* garment) {
        const Element clothing = Child(Child(body, "bd:Clothing"), garment);
        return ParseColorCluster(frame, EitherChild(clothing, "tt:Color", "bd:Color")).Best();
    };
    return {std::string(GetChildText("bd:Gender", body)), colorOf("bd:Tops"), colorOf("bd:Bottoms")};
}

SOnvifHumanFace ParseHumanFace(Element element) {
    SOnvifHumanFace face{std::string(GetChildText("fc:Gender", element)),
                         std::string(GetChildText("fc:AgeType", element))};
    for (const std::string accessory : {"Hat", "Mask", "Opticals"}) {
        const Element entry = Child(Child(element, "fc:Accessory"), ("fc:" + accessory).c_str());
        if (GetChildText("fc:Wear", entry) == "true") face.Accessories.push_back(accessory);
    }
    return face;
}

SOnvifObjectDetails ParseDetails(const SOnvifMetadataFrame& frame, Element appearance) {
    if (const Element vehicle = Child(appearance, "tt:VehicleInfo")) return ParseVehicle(frame, vehicle, appearance);
    if (const Element body = EitherChild(appearance, "tt:HumanBody", "bd:HumanBody")) {
        return ParseHumanBody(frame, body);
    }
    if (const Element face = Child(appearance, "tt:HumanFace")) return ParseHumanFace(face);
    return {};
}

void ReadClass(Element element, SOnvifObject& object) {
    object.ClassType = GetChildText("tt:Type", element);
    object.ClassLikelihood = Likelihood(Child(element, "tt:Type"));
    if (const Element candidate = Child(element, "tt:ClassCandidate"); candidate && object.ClassType.empty()) {
        object.ClassType = GetChildText("tt:Type", candidate);
        object.ClassLikelihood = Likelihood(candidate);
    }
}

SOnvifObject ParseObject(const SOnvifMetadataFrame& frame, std::string_view id, Element appearance) {
    SOnvifObject object{.ObjectId = std::string(id), .Details = ParseDetails(frame, appearance)};
    if (const Element box = Child(Child(appearance, "tt:Shape"), "tt:BoundingBox")) {
        object.Box = SOnvifBox{NumberAttribute(box, "left", -1), NumberAttribute(box, "top", -1),
                               NumberAttribute(box, "right", 1), NumberAttribute(box, "bottom", 1)};
    }
    ReadClass(Child(appearance, "tt:Class"), object);
    return object;
}

SOnvifMetadataFrame ParseOnvifVideoAnalytics(Element root) {
    const bool bare = root && std::string_view(root->Name()) == "tt:VideoAnalytics";
    const Element element = Child(bare ? root : Child(root, "tt:VideoAnalytics"), "tt:Frame");
    SOnvifMetadataFrame frame;
    if (!element) return frame;

    frame.Colorspace = TextAttribute(element, "Colorspace");
    const auto time = ParseIso8601Time(TextAttribute(element, "UtcTime"));
    frame.Time = time ? *time : Clock::Wall();

    const Element transformation = Child(element, "tt:Transformation");
    std::tie(frame.TranslateX, frame.TranslateY) = ReadVector(Child(transformation, "tt:Translate"));
    if (const Element scale = Child(transformation, "tt:Scale")) {
        std::tie(frame.ScaleX, frame.ScaleY) = ReadVector(scale);
    }

    for (Element object = Child(element, "tt:Object"); object; object = object->NextSiblingElement("tt:Object")) {
        const std::string_view id = TextAttribute(object, "ObjectId");
        if (!id.empty()) frame.Objects.push_back(ParseObject(frame, id, Child(object, "tt:Appearance")));
    }
    return frame;
}

/// From -1..1 to the host's grid, rounding half up.
int ToGrid(double position) {
    return static_cast<int>(std::lround((std::clamp(position, -1.0, 1.0) + 1) * 0.5 * ipcam::kGridSize));
}

}  // namespace

SOnvifMetadataFrame ParseOnvifMetadataDocument(std::string_view text) {
    // tinyxml2 refuses a document that is nested too deeply for its recursion.
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return {};
    return ParseOnvifVideoAnalytics(document.RootElement());
}

ipcam::SGenericRectangle<int> TransformOnvifBox(const SOnvifBox& box, ipcam::SPointBase<double> translate,
                                                ipcam::SPointBase<double> scale) {
    const auto x = [&](double value) { return ToGrid(scale.x * value + translate.x); };
    const auto y = [&](double value) { return ToGrid(-(scale.y * value + translate.y)); };
    return {x(box.Left), y(box.Top), x(box.Right), y(box.Bottom)};
}

}  // namespace KORVELPI
