/*
 * Records what a callback draws as a render node, paints that node into a cairo image in memory
 * and hands back the bytes, which a second function compares with another picture's. No window or
 * GPU renderer takes part.
 */
#include "support/gui/PaintedPixels.hpp"

#include <algorithm>
#include <cstdlib>

namespace quarn::test {

std::vector<uint8_t> painted(int width, int height, int scale, const std::function<void(GtkSnapshot*)>& draw) {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    draw(snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_surface_set_device_scale(image, scale, scale);
    cairo_t* cr = cairo_create(image);
    // The node is null when `draw` appended nothing, and the image then stays fully transparent.
    if (node) gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    std::vector<uint8_t> pixels;
    const int stride = cairo_image_surface_get_stride(image);
    const uint8_t* data = cairo_image_surface_get_data(image);
    // Rows are copied without the stride's padding: 10 x 5 at scale 2 gives 20 * 4 * 10 = 800
    // bytes.
    for (int row = 0; row < height * scale; ++row)
        pixels.insert(pixels.end(), data + row * stride, data + row * stride + width * scale * 4);
    cairo_surface_destroy(image);
    if (node) gsk_render_node_unref(node);
    return pixels;
}

int worstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Two bytes differ by at most 255, so 256 marks unequal sizes.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

}  // namespace quarn::test
