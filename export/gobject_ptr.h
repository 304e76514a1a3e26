// Owning pointers for the GLib objects libgsf hands out: a GObject is released with g_object_unref,
// a GError with g_error_free.
#pragma once

#include <glib-object.h>

#include <memory>

namespace tollenby {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace tollenby
