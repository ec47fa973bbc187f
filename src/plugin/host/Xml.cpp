#include "plugin/host/Xml.h"

#include <tinyxml2.h>

#include <limits>

#include "common/Text.h"

namespace KORVELPI::xml {
namespace {

int ToTinyXmlError(tinyxml2::XMLError error) {
    switch (error) {
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT:
    case tinyxml2::XML_ERROR_PARSING_TEXT:
        return TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY;
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE:
        return TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES;
    case tinyxml2::XML_ERROR_PARSING_DECLARATION:
        return TiXmlBase::TIXML_ERROR_PARSING_DECLARATION;
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
    case tinyxml2::XML_ERROR_PARSING:
        return TiXmlBase::TIXML_ERROR_READING_END_TAG;
    default:
        return TiXmlBase::TIXML_ERROR_PARSING_ELEMENT;
    }
}

/// Copies elements and text. False when they lie too deep.
bool CopyChildren(const tinyxml2::XMLNode& from, TiXmlNode& to, int depth) {
    for (const tinyxml2::XMLNode* node = from.FirstChild(); node; node = node->NextSibling()) {
        if (node->ToText() && depth > 0) to.LinkEndChild(new TiXmlText(node->Value()));
        const tinyxml2::XMLElement* element = node->ToElement();
        if (!element) continue;
        if (depth == kMaxDepth) return false;
        TiXmlElement& copy = AddChild(to, element->Name());
        for (const auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
            copy.SetAttribute(attribute->Name(), attribute->Value());
        }
        if (!CopyChildren(*element, copy, depth + 1)) return false;
    }
    return true;
}

}  // namespace

// TinyXML's own parser recurses without limit and takes some truncated documents for whole; tinyxml2's does neither.
bool Parse(TiXmlDocument& document, std::string_view text) {
    document.Clear();
    document.ClearError();
    tinyxml2::XMLDocument parsed(true, tinyxml2::COLLAPSE_WHITESPACE);
    tinyxml2::XMLError error = parsed.Parse(text.data(), text.size());
    if (error == tinyxml2::XML_SUCCESS && !CopyChildren(parsed, document, 0)) {
        error = tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED;
    }
    if (error == tinyxml2::XML_SUCCESS) return true;
    document.Clear();
    document.SetError(ToTinyXmlError(error), nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
}

std::optional<std::string_view> Attribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    if (!value) return std::nullopt;
    return value;
}

std::optional<int> IntAttribute(const TiXmlElement& element, const char* name) {
    return ParseLeadingInt(Attribute(element, name).value_or(""));
}

std::optional<std::int64_t> Int64Attribute(const TiXmlElement& element, const char* name) {
    return ParseLeadingInt64(Attribute(element, name).value_or(""));
}

std::optional<std::uint32_t> UnsignedAttribute(const TiXmlElement& element, const char* name) {
    const auto value = Int64Attribute(element, name);
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::vector<const TiXmlElement*> Children(const TiXmlNode& parent, const char* name) {
    std::vector<const TiXmlElement*> children;
    for (const TiXmlElement* child = parent.FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (!name || child->ValueStr() == name) children.push_back(child);
    }
    return children;
}

TiXmlElement& AddChild(TiXmlNode& parent, const char* name) {
    auto* child = new TiXmlElement(name);
    parent.LinkEndChild(child);
    return *child;
}

TiXmlElement& AddNumbered(TiXmlNode& parent, const char* name, std::int64_t number) {
    TiXmlElement& child = AddChild(parent, name);
    SetNumber(child, "Number", number);
    return child;
}

void SetNumber(TiXmlElement& element, const char* name, std::int64_t value) {
    element.SetAttribute(name, std::to_string(value).c_str());
}

TiXmlElement& StartHostDocument(TiXmlDocument& document) {
    document.LinkEndChild(new TiXmlDeclaration("", "", ""));
    return AddChild(document, "eRCD");
}

std::string PrintCompact(const TiXmlNode& node) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.Str();
}

}  // namespace KORVELPI::xml
