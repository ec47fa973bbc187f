#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace sim {

/// An element of a document that the driver sent or saved; a cheap value that keeps its document alive.
/// One that was not found has no attributes and no children, so look-ups can be chained:
///
///     status.Find("Devices/Device[Number=1]/Video/Input[Number=0]")["Name"]
class Element {
public:
    Element() = default;
    /// The root of the text; not found when the text is no XML.
    static Element Parse(std::string_view text);

    explicit operator bool() const { return element_ != nullptr; }
    /// Empty when there is no such attribute.
    std::string operator[](const char* attribute) const;
    bool Has(const char* attribute) const;
    /// `fallback` when the attribute is absent or no number.
    long long Number(const char* attribute, long long fallback = -1) const;

    /// The descendants along a path of names, each with any number of [Attribute=value] tests; "*" is any name.
    std::vector<Element> FindAll(std::string_view path) const;
    Element Find(std::string_view path) const;

    /// The element as compact XML.
    std::string Text() const;

private:
    Element(std::shared_ptr<const tinyxml2::XMLDocument> document, const tinyxml2::XMLElement* element);
    bool Matches(std::string_view step) const;

    std::shared_ptr<const tinyxml2::XMLDocument> document_;
    const tinyxml2::XMLElement* element_ = nullptr;
};

/// A configuration document around `Device` elements.
std::string DevicesConfiguration(std::string_view deviceElements);
/// A document of global settings with the given attributes.
std::string GlobalsConfiguration(std::string_view attributes);
/// A command document around `Device` elements.
std::string DevicesCommand(std::string_view deviceElements);
/// Text made safe for an attribute value.
std::string EscapeXml(std::string_view text);

}  // namespace sim
