#pragma once

#include "base/Point.hpp"
#include "canvas/CanvasSurfaceTransform.hpp"

#include <gtk/gtk.h>

#include <cstddef>
#include <vector>

namespace quarn {

// The connections of the board surface. The software renderer paints every cairo
// drawing through a fresh image on each frame, and the curves' long strokes cost
// far more than their few pixels, so the layer keeps what it drew in an image the
// size of the surface. A pan by whole pixels moves that image and strokes only the
// strip that came into view; a change of scale, size or of many curves draws it
// anew. Curves that keep changing alone (a dragged card's) are left out of the image
// and drawn over it on each frame.
class CanvasConnectionLayer {
public:
    // A connection's ends on the canvas: the centres of its two cards.
    struct Curve {
        Point from;
        Point to;
        bool operator==(const Curve&) const = default;
    };

    CanvasConnectionLayer() = default;
    ~CanvasConnectionLayer();
    CanvasConnectionLayer(const CanvasConnectionLayer&) = delete;
    CanvasConnectionLayer& operator=(const CanvasConnectionLayer&) = delete;

    // Appends the curves as seen through `t`; returns how many of them meet the surface.
    // scaleFactor is the surface's pixels per point.
    size_t snapshot(GtkSnapshot* snapshot, const std::vector<Curve>& curves, const CanvasSurfaceTransform& t,
                    int scaleFactor);

    // The look the layer keeps: each curve meeting the surface stroked in turn with cairo,
    // in surface points. Returns how many were stroked.
    static size_t draw(cairo_t* cr, const std::vector<Curve>& curves, const CanvasSurfaceTransform& t);

    // How many times the kept image was drawn whole (tests).
    size_t fullDraws() const { return fullDraws_; }

private:
    void drawWhole(const std::vector<Curve>& curves, const CanvasSurfaceTransform& t, int scaleFactor);
    void scroll(int dx, int dy, const std::vector<Curve>& curves, const CanvasSurfaceTransform& t);
    void makeTiles();
    void dropTiles();
    void dropImage();

    cairo_surface_t* image_ = nullptr;  // the surface's pixels, curves left out of it aside
    double scale_ = 0;
    double width_ = 0, height_ = 0;
    int scaleFactor_ = 1;
    Point origin_;                      // where the canvas origin fell when the image was last moved
    std::vector<Curve> drawn_;          // every curve as the image holds it
    std::vector<bool> live_;            // curves drawn over the image instead
    struct Tile {
        cairo_surface_t* image;
        graphene_rect_t bounds;
    };
    std::vector<Tile> tiles_;
    size_t fullDraws_ = 0;
};

}  // namespace quarn
