#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace sim {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

/// Owns one reference to a GObject.
template <typename Object>
using Ref = std::unique_ptr<Object, ObjectUnref>;

/// Copies and frees a text that GLib allocated; null gives an empty one.
inline std::string TakeText(gchar* text) {
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

}  // namespace sim
