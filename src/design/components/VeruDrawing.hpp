#pragma once

#include "design/LinearGradient.hpp"
#include "design/Rgba.hpp"
#include "design/VectorImage.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <span>

// Small snapshot helpers shared by the components that draw themselves. Shapes are
// rounded rectangles; "inside" strokes lie within the shape's edge.
namespace quarn::VeruDrawing {

GdkRGBA gdk(const Rgba& color);
GskRoundedRect rounded(const graphene_rect_t& rect, float radius);

void fill(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const Rgba& color);
void outsetShadow(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const Rgba& color, float dx, float dy,
                  float blur);
// The same shadow as outsetShadow, drawn from pieces rendered once for each look and
// scale and kept: blurring a large shadow on every frame is costly for a software
// renderer. The corners are copied and the edges stretched from a rendering of a
// small shape; shapes too small to cut that way are drawn as by outsetShadow.
// `software`: drawn by GTK's cairo renderer, which gets the corners as cairo images.
void cachedOutsetShadow(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const Rgba& color,
                        float dx, float dy, float blur, int scale, bool software = false);
// The same shadow again for a shape shown smaller than its points (a zoomed-out board):
// `pixelScale` is the device pixels a point is drawn at, below one. The whole shadow is
// one image rendered at that size and kept for each look, shape size and pixel scale,
// so a frame copies it once instead of shrinking full-size pieces.
void cachedOutsetShadowAt(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const Rgba& color,
                          float dx, float dy, float blur, double pixelScale);
enum class Axis { vertical, horizontal, diagonal };

// A stroke of `lineWidth` inside the shape, coloured along evenly spaced stops: top
// to bottom, leading to trailing, or top-leading to bottom-trailing; every stop's
// opacity multiplied by `opacity`.
// `keptScale`: the widget's scale factor, to draw the rounded parts from images
// rendered once for each look and kept, the same pixels as drawn afresh. GTK's cairo
// renderer replays a cairo drawing through an image of its own in every frame it is
// new in, several times what copying a kept image costs. Only at scale 1: at others
// the replay's edges differ from an image's by a few levels, so they are drawn afresh,
// as they are for 0 (a GPU renderer, a zoomed drawing).
void strokeInside(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, float lineWidth,
                  std::span<const Rgba> stops, Axis axis, double opacity, int keptScale = 0);
void strokeInside(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, float lineWidth,
                  const LinearGradient& gradient, double opacity, int keptScale = 0);
// A soft circular light at `center` fading to clear at `radius`, clipped to the shape.
void radialLight(GtkSnapshot* snapshot, const graphene_rect_t& shape, float shapeRadius, graphene_point_t center,
                 float radius, const Rgba& color);
// Adds a rounded-rectangle path to a cairo context.
// `node` drawn into a new image of `width` × `height` pixels (at least 1) at `scale`
// pixels a point, its point (left, top) at the image's corner.
cairo_surface_t* drawnImage(GskRenderNode* node, int width, int height, int scale, double left = 0, double top = 0);
void roundedPath(cairo_t* cr, double x, double y, double width, double height, double radius);
// Draws `image` with its view box fitted to the rectangle (x, y, width, height). With
// `color`, every shape is painted in that one colour and the colour's opacity applies
// to the whole image once (as a symbolic icon is recoloured); otherwise with its own paint.
void vectorImage(cairo_t* cr, const VectorImage& image, double x, double y, double width, double height,
                 std::optional<Rgba> color = std::nullopt);

}  // namespace quarn::VeruDrawing
