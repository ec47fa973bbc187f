#include "common/Json.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace KORVELPI {
namespace {

bool NestsTooDeeply(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inString = !inString;
        } else if (inString) {
            if (c == '\\') ++i;
        } else if (c == '{' || c == '[') {
            if (++depth > JsonDocument::kMaxDepth) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

}  // namespace

JsonValue JsonValue::operator[](const char* member) const {
    if (!IsObject()) return JsonValue();
    const auto found = value_->find(member);
    return JsonValue(found == value_->end() ? nullptr : &*found);
}

bool JsonValue::IsObject() const {
    return value_ && value_->is_object();
}

bool JsonValue::IsArray() const {
    return value_ && value_->is_array();
}

bool JsonValue::IsNumber() const {
    return value_ && value_->is_number();
}

bool JsonValue::IsTrue() const {
    return value_ && value_->is_boolean() && value_->get<bool>();
}

std::optional<int> JsonValue::Int() const {
    if (!IsNumber()) return std::nullopt;
    const double whole = std::trunc(value_->get<double>());
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(whole);
}

std::string JsonValue::Text() const {
    return value_ && value_->is_string() ? value_->get<std::string>() : std::string();
}

std::vector<JsonValue> JsonValue::Elements() const {
    std::vector<JsonValue> elements;
    if (!IsArray()) return elements;
    for (const nlohmann::json& element : *value_) elements.emplace_back(&element);
    return elements;
}

std::vector<std::string> JsonValue::Texts() const {
    std::vector<std::string> texts;
    for (const JsonValue element : Elements()) {
        if (element.value_->is_string()) texts.push_back(element.Text());
    }
    return texts;
}

JsonDocument::JsonDocument(std::string_view text) {
    if (NestsTooDeeply(text)) return;
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_discarded()) root_ = std::make_unique<nlohmann::json>(std::move(root));
}

JsonDocument::~JsonDocument() = default;

}  // namespace KORVELPI
