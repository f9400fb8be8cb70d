/*
 * Re-encodes picture bytes as PNG, giving nothing when any stage fails. The bytes go through a
 * gdk-pixbuf loader, whose size callback can refuse the picture through a flag on pngFromImage's
 * stack; the decoded pixbuf is then saved to memory and copied into a string.
 */
#include "platform/gtk/PixbufPngEncoder.hpp"

#include "platform/gtk/GObjectPtr.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quarn {

namespace {

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* refused = static_cast<bool*>(data);
    if (width <= 0 || height <= 0 ||
        static_cast<int64_t>(width) * height > CanvasImageEncoder::kMaxPixels) {
        // A zero size makes the format module stop before it allocates anything.
        *refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

}  // namespace

std::optional<std::string> PixbufPngEncoder::pngFromImage(std::string_view bytes) const {
    if (bytes.empty()) return std::nullopt;
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    bool refused = false;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &refused);
    bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                      nullptr);
    // Close stands first so that && cannot skip it after a failed write; a loader must be closed
    // before its last reference goes. Closing can also report truncated data, so both results
    // count.
    ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
    g_signal_handlers_disconnect_by_data(loader.get(), &refused);
    if (!ok || refused) return std::nullopt;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (!pixbuf || gdk_pixbuf_get_width(pixbuf) <= 0 || gdk_pixbuf_get_height(pixbuf) <= 0) return std::nullopt;

    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) return std::nullopt;
    // PNG data contains zero bytes, so the length is passed; the copy leaves GLib's buffer free to
    // be released.
    std::string png(buffer, size);
    g_free(buffer);
    return png;
}

}  // namespace quarn
