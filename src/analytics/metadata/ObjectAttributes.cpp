#include "analytics/metadata/ObjectAttributes.h"

namespace KORVELPI {
namespace {

using ipcam::EventObject;

/// The host has words of its own for a few things.
std::string Translate(const std::string& word, std::string_view onvifWord, const char* hostWord) {
    return word == onvifWord ? hostWord : word;
}

void AddText(EventObject& list, const char* name, const std::string& text, double confidence = 0) {
    if (!text.empty()) list.push_back({name, text, confidence});
}

void AddColor(EventObject& list, const char* name, const std::optional<SOnvifColor>& color) {
    if (color) list.push_back({name, Translate(color->Name, "Grey", "Gray"), color->Confidence});
}

void AddDetails(EventObject& list, const SOnvifObjectDetails& details) {
    if (const auto* vehicle = std::get_if<SOnvifVehicleInfo>(&details)) {
        list.push_back(
            {attribute::kVehicleType, Translate(vehicle->Type, "Motorcycle", "Motorbike"), vehicle->TypeLikelihood});
        AddColor(list, attribute::kVehicleColor, vehicle->Color);
    } else if (const auto* body = std::get_if<SOnvifHumanBody>(&details)) {
        AddText(list, attribute::kBodyGender, body->Gender);
        AddColor(list, attribute::kShirtColor, body->Tops);
        AddColor(list, attribute::kPantsColor, body->Bottoms);
    } else if (const auto* face = std::get_if<SOnvifHumanFace>(&details)) {
        AddText(list, attribute::kFaceGender, face->Gender);
        AddText(list, attribute::kFaceAge, face->AgeType);
        for (const std::string& accessory : face->Accessories) AddText(list, attribute::kFaceAccessory, accessory);
    }
}

}  // namespace

std::vector<EventObject> ObjectsToAttributeLists(const SOnvifMetadataFrame& frame) {
    std::vector<EventObject> lists;
    for (const SOnvifObject& object : frame.Objects) {
        if (object.ObjectId.empty()) continue;
        EventObject& list = lists.emplace_back();
        AddText(list, attribute::kObjectId, object.ObjectId);
        AddText(list, attribute::kClassification, Translate(object.ClassType, "Human", "Person"),
                object.ClassLikelihood);
        if (object.Box && *object.Box != SOnvifBox{}) {
            const auto box =
                TransformOnvifBox(*object.Box, {frame.TranslateX, frame.TranslateY}, {frame.ScaleX, frame.ScaleY});
            list.push_back({attribute::kBoundingBox, box});
        }
        AddDetails(list, object.Details);
    }
    return lists;
}

}  // namespace KORVELPI
