#pragma once

#include <korvelpi/korvelpi.h>

#include <vector>

#include "plugin/host/Xml.h"

/// The children of that name whose `ID` is ours: the host sends all its plug-ins the same documents.
inline std::vector<const TiXmlElement*> OwnChildren(const TiXmlElement& parent, const char* name) {
    auto children = KORVELPI::xml::Children(parent, name);
    std::erase_if(children, [](const TiXmlElement* child) {
        return KORVELPI::xml::UnsignedAttribute(*child, "ID") != kPluginId;
    });
    return children;
}
