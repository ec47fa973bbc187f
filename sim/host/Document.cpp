/*
 * Wraps tinyxml2 elements so that a look-up can fail without a check at each step, and builds the
 * documents sent to a driver. FindAll takes one step off the path, keeps the children that Matches
 * accepts and recurses into them with the rest. An Element shares ownership of its document,
 * because the raw element pointer is valid only while that lives.
 */
#include "host/Document.h"

#include <fmt/core.h>
#include <korvelpi/korvelpi.h>
#include <tinyxml2.h>

namespace sim {
namespace {

/// Takes the text before the first `end`, and that character, off the front.
std::string_view TakeUntil(std::string_view& text, char end) {
    const std::string_view front = text.substr(0, text.find(end));
    // min covers text without the character: front is then all of it, and one more would run past
    // the end. "a/b" leaves "b", and "b" leaves nothing.
    text.remove_prefix(std::min(text.size(), front.size() + 1));
    return front;
}

}  // namespace

Element::Element(std::shared_ptr<const tinyxml2::XMLDocument> document, const tinyxml2::XMLElement* element)
    : document_(std::move(document)), element_(element) {}

Element Element::Parse(std::string_view text) {
    const auto document = std::make_shared<tinyxml2::XMLDocument>();
    if (document->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return {};
    return {document, document->RootElement()};
}

std::string Element::operator[](const char* attribute) const {
    return Has(attribute) ? element_->Attribute(attribute) : "";
}

bool Element::Has(const char* attribute) const {
    return element_ && element_->Attribute(attribute);
}

long long Element::Number(const char* attribute, long long fallback) const {
    return element_ ? element_->Int64Attribute(attribute, fallback) : fallback;
}

std::vector<Element> Element::FindAll(std::string_view path) const {
    if (!element_) return {};
    if (path.empty()) return {*this};
    const std::string_view step = TakeUntil(path, '/');
    std::vector<Element> found;
    for (const auto* node = element_->FirstChildElement(); node; node = node->NextSiblingElement()) {
        const Element child(document_, node);
        if (!child.Matches(step)) continue;
        const auto below = child.FindAll(path);
        found.insert(found.end(), below.begin(), below.end());
    }
    // Depth first, so matches are in document order, and Find returns the earliest.
    return found;
}

Element Element::Find(std::string_view path) const {
    const auto found = FindAll(path);
    return found.empty() ? Element() : found.front();
}

std::string Element::Text() const {
    if (!element_) return {};
    tinyxml2::XMLPrinter printer(nullptr, true);
    element_->Accept(&printer);
    return printer.CStr();
}

bool Element::Matches(std::string_view step) const {
    const std::string_view name = TakeUntil(step, '[');
    if (name != "*" && name != element_->Name()) return false;
    while (!step.empty()) {
        // For Input[Number=0] the name is Input and step is now Number=0]; this takes Number, the
        // next line takes 0, and the loop ends on an empty step. Values compare as text, and an
        // absent attribute equals an empty value.
        const std::string attribute(TakeUntil(step, '='));
        if ((*this)[attribute.c_str()] != TakeUntil(step, ']')) return false;
        TakeUntil(step, '[');
    }
    return true;
}

std::string DevicesConfiguration(std::string_view deviceElements) {
    // The elements go in as they stand, so attribute values in them need EscapeXml beforehand.
    return fmt::format(R"(<eRCD Delta="1"><Devices ID="{}">{}</Devices></eRCD>)", kPluginId, deviceElements);
}

std::string GlobalsConfiguration(std::string_view attributes) {
    return fmt::format(R"(<eRCD Delta="0"><Servers><Server><Globals {}/></Server></Servers></eRCD>)", attributes);
}

std::string DevicesCommand(std::string_view deviceElements) {
    return fmt::format(R"(<eRCD><Devices ID="{}">{}</Devices></eRCD>)", kPluginId, deviceElements);
}

std::string EscapeXml(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        const bool special = std::string_view("<>&\"'").find(c) != std::string_view::npos;
        // The cast makes fmt print the character's code instead of the character: a double quote
        // gives 34.
        escaped += special ? fmt::format("&#{};", static_cast<int>(c)) : std::string(1, c);
    }
    return escaped;
}

}  // namespace sim
