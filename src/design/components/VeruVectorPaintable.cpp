/*
 * Wraps a parsed vector image as a GDK paintable, which is drawn through cairo at whatever size is
 * asked for. Loading from a resource looks up the bytes, parses them and hands the image to
 * create(); a failure at either step logs a warning and returns an empty pointer, which callers
 * must check.
 */
#include "design/components/VeruVectorPaintable.hpp"

#include "design/components/VeruDrawing.hpp"

#include <gtk/gtk.h>

#include <cmath>

namespace quarn {

VeruVectorPaintable::VeruVectorPaintable(VectorImage image)
    : Glib::ObjectBase("QuarnVeruVectorPaintable"), Gdk::Paintable(), Glib::Object(), image_(std::move(image)) {}

Glib::RefPtr<VeruVectorPaintable> VeruVectorPaintable::create(VectorImage image) {
    // The pointer takes over the new object's first reference instead of adding one.
    return Glib::make_refptr_for_instance(new VeruVectorPaintable(std::move(image)));
}

Glib::RefPtr<VeruVectorPaintable> VeruVectorPaintable::fromResource(const std::string& path) {
    GError* error = nullptr;
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    if (!bytes) {
        g_warning("Picture %s cannot be read: %s", path.c_str(), error->message);
        g_error_free(error);
        return {};
    }
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &length));
    auto image = VectorImage::parse(std::string_view(data, length));
    // The parser reads a view into these bytes, so they are released only after it returns.
    g_bytes_unref(bytes);
    if (!image) {
        g_warning("Picture %s cannot be drawn: %s", path.c_str(), image.error().c_str());
        return {};
    }
    return create(std::move(*image));
}

void VeruVectorPaintable::snapshot_vfunc(const Glib::RefPtr<Gdk::Snapshot>& snapshot, double width, double height) {
    if (width <= 0 || height <= 0) return;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    cairo_t* cr = gtk_snapshot_append_cairo(GTK_SNAPSHOT(snapshot->gobj()), &bounds);
    VeruDrawing::vectorImage(cr, image_, 0, 0, width, height);
    // The snapshot hands over a reference to the context, and dropping it ends the drawing.
    cairo_destroy(cr);
}

Gdk::Paintable::Flags VeruVectorPaintable::get_flags_vfunc() const {
    // Lets GTK keep the size and contents without watching for changes, so the image must stay as
    // constructed.
    return Flags::STATIC_SIZE | Flags::STATIC_CONTENTS;
}

// Rounded up so that a fractional view is not cut short: 16.2 gives 17.
int VeruVectorPaintable::get_intrinsic_width_vfunc() const { return static_cast<int>(std::ceil(image_.viewWidth)); }

int VeruVectorPaintable::get_intrinsic_height_vfunc() const { return static_cast<int>(std::ceil(image_.viewHeight)); }

}  // namespace quarn
