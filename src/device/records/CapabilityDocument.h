/// Reads the XML document in which a second-generation camera describes itself ("qvx-cgi/attributes.cgi").
#pragma once

#include <string_view>

#include "common/ReplyParsers.h"

class TiXmlElement;

namespace KORVELPI::ordex2 {

/// No count of channels from a camera is believed beyond this.
inline constexpr int kMaxDeviceChannels = 256;

/// Adds what the document says to the map, under keys that begin with "Cgi.". Whatever is missing or unreadable
/// costs only its own keys. Parse the document with xml::Parse, which bounds its depth.
void ParseAttributesCgi(const TiXmlElement* root, ReplyMap& capabilities);

/// Elements are known by their `name` attribute, whatever their tag. These take null and give null for "none".
/// FindNamedSibling starts at the element itself.
const TiXmlElement* FindNamedSibling(const TiXmlElement* element, std::string_view name);
const TiXmlElement* FindNamedChild(const TiXmlElement* parent, std::string_view name);
/// FindNamedChild among the children of one tag.
const TiXmlElement* FindTaggedChild(const TiXmlElement* parent, const char* tag, std::string_view name);
/// A group of the document's `attributes` section, such as "System".
const TiXmlElement* FindAttributeGroup(const TiXmlElement* root, std::string_view name);

/// An entry of a group's "Limit" category, of its first channel when `nested`: 1 when it is missing, 0 when it holds
/// no number.
int ReadLimitValue(const TiXmlElement* group, bool nested, std::string_view name);
/// The "MaxChannel" limit of the "System" group, from 0 to kMaxDeviceChannels.
int ReadChannelCount(const TiXmlElement* root);

}  // namespace KORVELPI::ordex2
