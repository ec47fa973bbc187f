/// Reading and building TinyXML documents.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KORVELPI::xml {

/// TinyXML copies, prints and destroys by recursion, so deeper documents are refused.
inline constexpr int kMaxDepth = 64;

/// Parses text from outside. On failure the document holds the error.
bool Parse(TiXmlDocument& document, std::string_view text);

/// A view into the element.
std::optional<std::string_view> Attribute(const TiXmlElement& element, const char* name);
/// The decimal number that the attribute begins with; nothing when there is none or it does not fit.
std::optional<int> IntAttribute(const TiXmlElement& element, const char* name);
std::optional<std::int64_t> Int64Attribute(const TiXmlElement& element, const char* name);
std::optional<std::uint32_t> UnsignedAttribute(const TiXmlElement& element, const char* name);

/// The child elements of that name, or all of them, in document order.
std::vector<const TiXmlElement*> Children(const TiXmlNode& parent, const char* name = nullptr);

TiXmlElement& AddChild(TiXmlNode& parent, const char* name);
/// A child with a `Number` attribute.
TiXmlElement& AddNumbered(TiXmlNode& parent, const char* name, std::int64_t number);
/// Writes any integer in decimal; TinyXML's own setter stops at int.
void SetNumber(TiXmlElement& element, const char* name, std::int64_t value);

/// Gives an empty document the host's declaration and the `eRCD` root, which it returns.
TiXmlElement& StartHostDocument(TiXmlDocument& document);
/// Without indentation or line breaks.
std::string PrintCompact(const TiXmlNode& node);

}  // namespace KORVELPI::xml
