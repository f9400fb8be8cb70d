/*
 * Paints a render node once into a cairo image and wraps the same pixels as a GDK texture, so one
 * picture can be drawn with cairo or appended to a snapshot. Both views share one block of memory,
 * held by the surface's reference count, and the recorded area maps the pixels back to the node's
 * points.
 */
#include "design/components/VeruNodePicture.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace quarn {

VeruNodePicture VeruNodePicture::paint(GskRenderNode* node, double factor, int deviceScale) {
    // Written as a negated test so that a NaN factor is refused as well.
    if (!node || !(factor > 0)) return {};
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    // Whole pixels either side of the origin.
    const int left = static_cast<int>(std::ceil(std::max(0.0f, -bounds.origin.x) * factor));
    const int top = static_cast<int>(std::ceil(std::max(0.0f, -bounds.origin.y) * factor));
    // With x from -1.5, a width of 10 and a factor of 2, left is 3 and wide is 3 + 17 = 20 pixels.
    const int wide = left + static_cast<int>(std::ceil((bounds.origin.x + bounds.size.width) * factor));
    const int high = top + static_cast<int>(std::ceil((bounds.origin.y + bounds.size.height) * factor));
    if (wide <= 0 || high <= 0) return {};
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wide, high);
    cairo_t* cr = cairo_create(image);
    cairo_translate(cr, left, top);
    cairo_scale(cr, factor, factor);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    const int stride = cairo_image_surface_get_stride(image);
    // The texture shares the image's pixels and keeps the image while it lives.
    cairo_surface_reference(image);
    GBytes* bytes = g_bytes_new_with_free_func(cairo_image_surface_get_data(image), static_cast<size_t>(stride) * high,
                                               reinterpret_cast<GDestroyNotify>(cairo_surface_destroy), image);
    // Cairo's ARGB32 is the default memory layout.
    GdkTexture* texture = gdk_memory_texture_new(wide, high, GDK_MEMORY_DEFAULT, bytes, stride);
    g_bytes_unref(bytes);
    // Set only after the painting: a device scale set earlier would multiply with the factor in
    // cairo_scale.
    cairo_surface_set_device_scale(image, deviceScale, deviceScale);
    VeruNodePicture picture;
    picture.image.reset(image, cairo_surface_destroy);
    picture.texture.reset(texture, g_object_unref);
    picture.factor = factor;
    picture.area = GRAPHENE_RECT_INIT(static_cast<float>(-left / factor), static_cast<float>(-top / factor),
                                      static_cast<float>(wide / factor), static_cast<float>(high / factor));
    return picture;
}

void VeruNodePicture::appendTo(GtkSnapshot* snapshot) const {
    if (texture) gtk_snapshot_append_texture(snapshot, texture.get(), &area);
}

}  // namespace quarn
