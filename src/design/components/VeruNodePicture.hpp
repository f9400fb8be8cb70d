#pragma once

#include <cairo.h>
#include <gdk/gdk.h>
#include <gsk/gsk.h>

#include <memory>

namespace quarn {

// A render node painted once into an image of its pixels on screen, for views
// that show many small widgets at once (boards, maps): drawing the image costs
// one copy where the node would be rendered anew every frame.
struct VeruNodePicture {
    // The pixels, premultiplied ARGB32; its device scale is the screen's, so that
    // a view painting it at `factor` copies a pixel for a pixel.
    std::shared_ptr<cairo_surface_t> image;
    // The same pixels as a texture for a snapshot.
    std::shared_ptr<GdkTexture> texture;
    // Device pixels a point of the node.
    double factor = 0;
    // What the image covers, in the node's points: its bounds grown to whole pixels.
    graphene_rect_t area = GRAPHENE_RECT_INIT(0.0f, 0.0f, 0.0f, 0.0f);

    explicit operator bool() const { return static_cast<bool>(image); }

    // `node` painted at `factor` device pixels a point for a screen of
    // `deviceScale`; an empty picture when the node covers no pixel. The node's
    // origin falls on a pixel corner, so that a view placing it on whole pixels
    // shows what rendering the node there shows.
    static VeruNodePicture paint(GskRenderNode* node, double factor, int deviceScale);
    // Appends the texture over `area` (in the snapshot's current points).
    void appendTo(GtkSnapshot* snapshot) const;
};

}  // namespace quarn
