/*
 * Paints a one-colour picture in memory and returns its encoded bytes, so callers need no image
 * file.
 */
#include "support/gui/TestPictures.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quarn::test {

std::string pictureBytes(int width, int height, uint32_t rgba, const char* type, bool alpha) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    // Without an alpha channel the last byte has no effect: 0xFF000080 gives opaque red.
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

}  // namespace quarn::test
