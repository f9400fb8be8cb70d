#include "design/components/VeruDrawing.hpp"

#include "base/RecentlyKept.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace quarn::VeruDrawing {

GdkRGBA gdk(const Rgba& color) {
    return {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
            static_cast<float>(color.alpha)};
}

GskRoundedRect rounded(const graphene_rect_t& rect, float radius) {
    GskRoundedRect r;
    radius = std::max(0.0f, std::min({radius, rect.size.width / 2, rect.size.height / 2}));
    gsk_rounded_rect_init_from_rect(&r, &rect, radius);
    return r;
}

void fill(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const Rgba& color) {
    if (color.alpha <= 0) return;
    const GdkRGBA c = gdk(color);
    if (radius <= 0) {
        gtk_snapshot_append_color(snapshot, &c, &rect);
        return;
    }
    const GskRoundedRect r = rounded(rect, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &r);
    gtk_snapshot_append_color(snapshot, &c, &rect);
    gtk_snapshot_pop(snapshot);
}

void outsetShadow(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const Rgba& color, float dx, float dy,
                  float blur) {
    if (color.alpha <= 0) return;
    const GskRoundedRect r = rounded(rect, radius);
    const GdkRGBA c = gdk(color);
    gtk_snapshot_append_outset_shadow(snapshot, &r, &c, dx, dy, 0, blur);
}

cairo_surface_t* drawnImage(GskRenderNode* node, int width, int height, int scale, double left, double top) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
    cairo_surface_set_device_scale(image, scale, scale);
    if (node) {
        cairo_t* cr = cairo_create(image);
        cairo_translate(cr, -left, -top);
        gsk_render_node_draw(node, cr);
        cairo_destroy(cr);
    }
    cairo_surface_flush(image);
    return image;
}

namespace {

using Texture = std::shared_ptr<GdkTexture>;
using Image = std::shared_ptr<cairo_surface_t>;

// A piece of a shadow. The corners, drawn at their own size, are kept as cairo images
// too: GTK's cairo renderer converts a texture's every pixel each time it draws it,
// while an image is drawn as it is. The edges are a line of pixels stretched, which
// costs the renderer little as a texture.
struct Piece {
    Texture texture;
    Image image;  // corners only
    explicit operator bool() const { return texture != nullptr; }
};

// One shadow look cut into pieces. They come from the shadow of a square sample whose
// straight middle column and row lie beyond the blur's reach of its corners, so the
// shadow along that column and row is the shadow along any longer edge. A shape
// shorter than the sample in one direction (a long, low field) gets a sample of its
// own height (or width) in that direction, cut only across the other.
struct ShadowPieces {
    float radius = 0;
    GdkRGBA color{};
    float dx = 0, dy = 0, blur = 0;
    int scale = 1;
    float shortWidth = 0, shortHeight = 0;  // the shape's own, when shorter than the sample; else 0
    int side = 0;    // of the sample square
    int middle = 0;  // the sample's column and row stretched along the edges
    int left = 0, top = 0, right = 0, bottom = 0;  // the sample's shadow box
    Piece grid[3][3];                              // [row][column]; none for the middle of a square

    bool matches(float r, const GdkRGBA& c, float x, float y, float b, int s, float w, float h) const {
        return radius == r && gdk_rgba_equal(&color, &c) && dx == x && dy == y && blur == b && scale == s &&
               shortWidth == w && shortHeight == h;
    }
    // Where the bands of pieces start and end across one direction, in sample points:
    // three bands where the middle stretches, one where the shape is short.
    std::array<int, 4> bands(bool isShort, int low, int high) const {
        if (isShort) return {low, high, high, high};
        return {low, middle, middle + 1, high};
    }
};

// How far the shadow of a point reaches from it, in whole points.
int shadowReach(const GdkRGBA& color, float dx, float dy, float blur) {
    const graphene_rect_t point = GRAPHENE_RECT_INIT(0, 0, 1, 1);
    const GskRoundedRect dot = rounded(point, 0);
    GskRenderNode* probe = gsk_outset_shadow_node_new(&dot, &color, dx, dy, 0, blur);
    graphene_rect_t reach;
    gsk_render_node_get_bounds(probe, &reach);
    gsk_render_node_unref(probe);
    const float extent = std::max({-reach.origin.x, -reach.origin.y, reach.origin.x + reach.size.width - 1,
                                   reach.origin.y + reach.size.height - 1, 0.0f});
    return static_cast<int>(std::ceil(extent + std::max(std::abs(dx), std::abs(dy)))) + 1;
}

// Copies the points [x0, x1) x [y0, y1) of the sample's shadow box out of its rendering.
Piece cut(cairo_surface_t* image, const ShadowPieces& p, int x0, int y0, int x1, int y1, bool corner) {
    if (x1 <= x0 || y1 <= y0) return {};
    const int s = p.scale;
    const int width = (x1 - x0) * s, height = (y1 - y0) * s;
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row)
        std::memcpy(bytes.data() + static_cast<size_t>(row) * width * 4,
                    data + static_cast<size_t>((y0 - p.top) * s + row) * stride + static_cast<size_t>((x0 - p.left) * s) * 4,
                    static_cast<size_t>(width) * 4);
    GBytes* owned = g_bytes_new(bytes.data(), bytes.size());
    // Cairo's ARGB32 is the memory format GDK_MEMORY_DEFAULT names.
    GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, owned, static_cast<gsize>(width) * 4);
    g_bytes_unref(owned);
    Piece piece{Texture(texture, g_object_unref), nullptr};
    if (corner) {
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        const int copyStride = cairo_image_surface_get_stride(copy);
        unsigned char* copyData = cairo_image_surface_get_data(copy);
        for (int row = 0; row < height; ++row)
            std::memcpy(copyData + static_cast<size_t>(row) * copyStride,
                        bytes.data() + static_cast<size_t>(row) * width * 4, static_cast<size_t>(width) * 4);
        cairo_surface_mark_dirty(copy);
        cairo_surface_set_device_scale(copy, s, s);
        piece.image = Image(copy, cairo_surface_destroy);
    }
    return piece;
}


ShadowPieces renderPieces(float radius, const GdkRGBA& color, float dx, float dy, float blur, int scale, float shortWidth,
                          float shortHeight) {
    ShadowPieces p;
    p.radius = radius;
    p.color = color;
    p.dx = dx;
    p.dy = dy;
    p.blur = blur;
    p.scale = scale;
    p.shortWidth = shortWidth;
    p.shortHeight = shortHeight;
    p.middle = static_cast<int>(std::ceil(radius)) + shadowReach(color, dx, dy, blur);
    p.side = 2 * p.middle + 1;

    const float sampleWidth = shortWidth > 0 ? shortWidth : static_cast<float>(p.side);
    const float sampleHeight = shortHeight > 0 ? shortHeight : static_cast<float>(p.side);
    const graphene_rect_t sampleRect = GRAPHENE_RECT_INIT(0, 0, sampleWidth, sampleHeight);
    const GskRoundedRect sample = rounded(sampleRect, radius);
    GskRenderNode* node = gsk_outset_shadow_node_new(&sample, &color, dx, dy, 0, blur);
    graphene_rect_t box;
    gsk_render_node_get_bounds(node, &box);
    p.left = std::min(static_cast<int>(std::floor(box.origin.x)), 0);
    p.top = std::min(static_cast<int>(std::floor(box.origin.y)), 0);
    p.right = std::max(static_cast<int>(std::ceil(sampleWidth)), static_cast<int>(std::ceil(box.origin.x + box.size.width)));
    p.bottom =
        std::max(static_cast<int>(std::ceil(sampleHeight)), static_cast<int>(std::ceil(box.origin.y + box.size.height)));

    cairo_surface_t* image = drawnImage(node, (p.right - p.left) * scale, (p.bottom - p.top) * scale, scale, p.left, p.top);
    gsk_render_node_unref(node);

    const bool stretchX = shortWidth <= 0, stretchY = shortHeight <= 0;
    const auto xs = p.bands(!stretchX, p.left, p.right);
    const auto ys = p.bands(!stretchY, p.top, p.bottom);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const bool acrossX = stretchX && column == 1, acrossY = stretchY && row == 1;
            // The middle of a square sample lies inside the shape: no shadow there.
            if (acrossX && acrossY) continue;
            p.grid[row][column] = cut(image, p, xs[column], ys[row], xs[column + 1], ys[row + 1], !acrossX && !acrossY);
        }
    cairo_surface_destroy(image);
    return p;
}

// The looks drawn lately, newest first: surfaces use a handful.
const ShadowPieces& piecesFor(float radius, const GdkRGBA& color, float dx, float dy, float blur, int scale,
                              float shortWidth, float shortHeight) {
    static RecentlyKept<ShadowPieces> kept(16);
    return kept.findOrKeep(
        [&](const ShadowPieces& p) { return p.matches(radius, color, dx, dy, blur, scale, shortWidth, shortHeight); },
        [&] { return renderPieces(radius, color, dx, dy, blur, scale, shortWidth, shortHeight); });
}

void appendPiece(GtkSnapshot* snapshot, const Piece& piece, float x0, float y0, float x1, float y1, bool software) {
    if (!piece || x1 <= x0 || y1 <= y0) return;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(x0, y0, x1 - x0, y1 - y0);
    if (!software || !piece.image) {
        gtk_snapshot_append_texture(snapshot, piece.texture.get(), &bounds);
        return;
    }
    // A corner lies on whole points at its own size, as the texture would be drawn.
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    cairo_set_source_surface(cr, piece.image.get(), x0, y0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

// A whole shadow rendered at the size it is shown.
struct WholeShadow {
    float width = 0, height = 0, radius = 0;
    GdkRGBA color{};
    float dx = 0, dy = 0, blur = 0;
    double pixelScale = 1;
    float left = 0, top = 0;  // the image's corner from the shape's, in points
    Piece piece;              // a texture of the image

    bool matches(float w, float h, float r, const GdkRGBA& c, float x, float y, float b, double s) const {
        return width == w && height == h && radius == r && gdk_rgba_equal(&color, &c) && dx == x && dy == y &&
               blur == b && pixelScale == s;
    }
};

WholeShadow renderWhole(float width, float height, float radius, const GdkRGBA& color, float dx, float dy, float blur,
                        double pixelScale) {
    WholeShadow whole{width, height, radius, color, dx, dy, blur, pixelScale, 0, 0, {}};
    const graphene_rect_t shape = GRAPHENE_RECT_INIT(0, 0, width, height);
    const GskRoundedRect rounded = VeruDrawing::rounded(shape, radius);
    GskRenderNode* node = gsk_outset_shadow_node_new(&rounded, &color, dx, dy, 0, blur);
    graphene_rect_t box;
    gsk_render_node_get_bounds(node, &box);
    whole.left = std::floor(box.origin.x);
    whole.top = std::floor(box.origin.y);
    const int w = std::max(1, static_cast<int>(std::ceil((box.origin.x + box.size.width - whole.left) * pixelScale)));
    const int h = std::max(1, static_cast<int>(std::ceil((box.origin.y + box.size.height - whole.top) * pixelScale)));
    // Rendered at full size and then shrunk with a filter that averages: a blur of a
    // pixel or less rendered at the small size would come out nearly hard-edged.
    const int full = std::max(1, static_cast<int>(std::ceil(pixelScale)));
    const int fullW = static_cast<int>(std::ceil((box.origin.x + box.size.width - whole.left) * full));
    const int fullH = static_cast<int>(std::ceil((box.origin.y + box.size.height - whole.top) * full));
    cairo_surface_t* large = drawnImage(node, fullW, fullH, full, whole.left, whole.top);
    gsk_render_node_unref(node);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(image);
    cairo_scale(cr, pixelScale, pixelScale);
    cairo_set_source_surface(cr, large, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(large);
    cairo_surface_set_device_scale(image, pixelScale, pixelScale);
    cairo_surface_flush(image);
    const int stride = cairo_image_surface_get_stride(image);
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(image), static_cast<size_t>(stride) * h);
    GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride));
    g_bytes_unref(bytes);
    whole.piece = {Texture(texture, g_object_unref), Image(image, cairo_surface_destroy)};
    return whole;
}

const WholeShadow& wholeFor(float width, float height, float radius, const GdkRGBA& color, float dx, float dy,
                            float blur, double pixelScale) {
    // A board shows cards of a few sizes, each maybe selected.
    static RecentlyKept<WholeShadow> kept(24);
    return kept.findOrKeep(
        [&](const WholeShadow& w) { return w.matches(width, height, radius, color, dx, dy, blur, pixelScale); },
        [&] { return renderWhole(width, height, radius, color, dx, dy, blur, pixelScale); });
}

}  // namespace

void cachedOutsetShadowAt(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const Rgba& color,
                          float dx, float dy, float blur, double pixelScale) {
    if (color.alpha <= 0) return;
    if (!(pixelScale > 0) || rect.size.width <= 0 || rect.size.height <= 0) {
        outsetShadow(snapshot, rect, radius, color, dx, dy, blur);
        return;
    }
    const WholeShadow& whole = wholeFor(rect.size.width, rect.size.height, radius, gdk(color), dx, dy, blur, pixelScale);
    const float x = rect.origin.x + whole.left, y = rect.origin.y + whole.top;
    const float w = static_cast<float>(cairo_image_surface_get_width(whole.piece.image.get()) / pixelScale);
    const float h = static_cast<float>(cairo_image_surface_get_height(whole.piece.image.get()) / pixelScale);
    // A texture, whatever the renderer: it is small, and GTK 4.8's cairo renderer
    // leaves cairo drawings of images out under a shrinking transform.
    appendPiece(snapshot, whole.piece, x, y, x + w, y + h, false);
}

void cachedOutsetShadow(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const Rgba& color, float dx,
                        float dy, float blur, int scale, bool software) {
    if (color.alpha <= 0) return;
    const GdkRGBA c = gdk(color);
    scale = std::max(1, scale);
    // Copied out: looking up another look may move this one.
    const int side = piecesFor(radius, c, dx, dy, blur, scale, 0, 0).side;
    const bool narrow = rect.size.width < static_cast<float>(side), low = rect.size.height < static_cast<float>(side);
    // A shape short both ways is a look of its own: drawn afresh.
    if (narrow && low) {
        outsetShadow(snapshot, rect, radius, color, dx, dy, blur);
        return;
    }
    const ShadowPieces& p =
        piecesFor(radius, c, dx, dy, blur, scale, narrow ? rect.size.width : 0, low ? rect.size.height : 0);
    // Sample points left of (above) the middle keep their place from the left (top)
    // edge, those right of (below) it from the right (bottom) edge; the middle stretches.
    const auto place = [&](bool isShort, float origin, float length, int low0, int high) {
        auto at = p.bands(isShort, low0, high);
        const float grow = isShort ? 0 : length - static_cast<float>(p.side);
        return std::array<float, 4>{origin + at[0], origin + at[1], origin + grow + at[2], origin + grow + at[3]};
    };
    const auto xs = place(narrow, rect.origin.x, rect.size.width, p.left, p.right);
    const auto ys = place(low, rect.origin.y, rect.size.height, p.top, p.bottom);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            appendPiece(snapshot, p.grid[row][column], xs[column], ys[row], xs[column + 1], ys[row + 1], software);
}

void roundedPath(cairo_t* cr, double x, double y, double width, double height, double radius) {
    radius = std::max(0.0, std::min({radius, width / 2, height / 2}));
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -pi / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, pi / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, pi / 2, pi);
    cairo_arc(cr, x + radius, y + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

namespace {

// Where the stroke's colours run from and to, over the whole shape.
void gradientLine(const graphene_rect_t& rect, Axis axis, graphene_point_t& start, graphene_point_t& end) {
    const float x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    start = GRAPHENE_POINT_INIT(x, y);
    end = axis == Axis::vertical     ? GRAPHENE_POINT_INIT(x, y + h)
          : axis == Axis::horizontal ? GRAPHENE_POINT_INIT(x + w, y)
                                     : GRAPHENE_POINT_INIT(x + w, y + h);
}

// A cairo node cuts its drawing at its bounds: whole points keep the half-covered
// pixels of an outline between pixels.
graphene_rect_t wholePoints(const graphene_rect_t& bounds) {
    const float x0 = std::floor(bounds.origin.x), y0 = std::floor(bounds.origin.y);
    return GRAPHENE_RECT_INIT(x0, y0, std::ceil(bounds.origin.x + bounds.size.width) - x0,
                              std::ceil(bounds.origin.y + bounds.size.height) - y0);
}

// Strokes the whole shape with `cr`.
void strokeShape(cairo_t* cr, const graphene_rect_t& rect, float radius, float lineWidth, std::span<const Rgba> stops,
                 Axis axis, double opacity) {
    const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    const double half = lineWidth / 2.0;
    roundedPath(cr, x + half, y + half, w - lineWidth, h - lineWidth, std::max(0.0, radius - half));
    graphene_point_t start, end;
    gradientLine(rect, axis, start, end);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (size_t i = 0; i < stops.size(); ++i) {
        const double offset = stops.size() == 1 ? 0 : static_cast<double>(i) / static_cast<double>(stops.size() - 1);
        const Rgba& c = stops[i];
        cairo_pattern_add_color_stop_rgba(pattern, offset, c.red, c.green, c.blue, c.alpha * opacity);
    }
    cairo_set_source(cr, pattern);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
    cairo_pattern_destroy(pattern);
}

// Strokes the whole shape with cairo into a node of `bounds`, which cuts it.
void strokeWithCairo(GtkSnapshot* snapshot, const graphene_rect_t& bounds, const graphene_rect_t& rect, float radius,
                     float lineWidth, std::span<const Rgba> stops, Axis axis, double opacity) {
    const graphene_rect_t area = wholePoints(bounds);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &area);
    strokeShape(cr, rect, radius, lineWidth, stops, axis, opacity);
    cairo_destroy(cr);
}

// The part of a stroke within a piece, rendered once at scale 1. The shape is kept from
// the piece's corner, so that the same look anywhere finds it again.
struct KeptCorner {
    graphene_rect_t shape;  // from the piece's corner
    int width = 0, height = 0;  // the piece
    float radius = 0, lineWidth = 0;
    std::vector<Rgba> stops;
    Axis axis = Axis::vertical;
    double opacity = 1;
    Texture texture;

    bool matches(const graphene_rect_t& s, int w, int h, float r, float lw, std::span<const Rgba> st, Axis a,
                 double o) const {
        return graphene_rect_equal(&shape, &s) && width == w && height == h && radius == r &&
               lineWidth == lw && axis == a && opacity == o && std::ranges::equal(stops, st);
    }
};

// Strokes what a cairo node of `bounds` would show, from an image kept for its look.
void strokeKept(GtkSnapshot* snapshot, const graphene_rect_t& bounds, const graphene_rect_t& rect, float radius,
                float lineWidth, std::span<const Rgba> stops, Axis axis, double opacity) {
    const graphene_rect_t area = wholePoints(bounds);
    const int width = static_cast<int>(area.size.width), height = static_cast<int>(area.size.height);
    if (width <= 0 || height <= 0) return;
    const graphene_rect_t shape = GRAPHENE_RECT_INIT(rect.origin.x - area.origin.x, rect.origin.y - area.origin.y,
                                                     rect.size.width, rect.size.height);
    // Panels and the buttons on them, each with their rim and maybe a glowing edge: four corners a look.
    static RecentlyKept<KeptCorner> kept(96);
    const KeptCorner& corner = kept.findOrKeep(
        [&](const KeptCorner& c) {
            return c.matches(shape, width, height, radius, lineWidth, stops, axis, opacity);
        },
        [&] {
            // Drawn as the renderer replays a cairo node: its corner on a whole pixel, cut to the piece.
            cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* cr = cairo_create(image);
            strokeShape(cr, shape, radius, lineWidth, stops, axis, opacity);
            cairo_destroy(cr);
            cairo_surface_flush(image);
            GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(image),
                                        static_cast<gsize>(cairo_image_surface_get_stride(image)) * height);
            // Cairo's ARGB32 is the memory format GDK_MEMORY_DEFAULT names.
            GdkTexture* texture =
                gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes,
                                       static_cast<gsize>(cairo_image_surface_get_stride(image)));
            g_bytes_unref(bytes);
            cairo_surface_destroy(image);
            return KeptCorner{shape, width,   height, radius, lineWidth, {stops.begin(), stops.end()},
                              axis,  opacity, Texture(texture, g_object_unref)};
        });
    gtk_snapshot_append_texture(snapshot, corner.texture.get(), &area);
}

// A straight stretch of the stroke: one colour or the shape's gradient cut to `bounds`.
void strokeStretch(GtkSnapshot* snapshot, const graphene_rect_t& bounds, const graphene_rect_t& rect,
                   std::span<const Rgba> stops, Axis axis, double opacity) {
    if (bounds.size.width <= 0 || bounds.size.height <= 0) return;
    if (stops.size() == 1) {
        const GdkRGBA c = gdk(stops[0].opacity(opacity));
        gtk_snapshot_append_color(snapshot, &c, &bounds);
        return;
    }
    std::vector<GskColorStop> colors;
    colors.reserve(stops.size());
    for (size_t i = 0; i < stops.size(); ++i)
        colors.push_back({static_cast<float>(i) / static_cast<float>(stops.size() - 1),
                          gdk(stops[i].opacity(opacity))});
    graphene_point_t start, end;
    gradientLine(rect, axis, start, end);
    gtk_snapshot_append_linear_gradient(snapshot, &bounds, &start, &end, colors.data(), colors.size());
}

}  // namespace

// Only the four corners are drawn with cairo; the straight stretches are colour and
// gradient nodes. A cairo node can neither be compared with the previous frame's
// nor drawn without an image of its own size, so a stroke around a whole panel as
// one cairo node made every redraw inside the panel repaint all of it.
void strokeInside(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, float lineWidth,
                  std::span<const Rgba> stops, Axis axis, double opacity, int keptScale) {
    if (opacity <= 0 || stops.empty() || rect.size.width <= 0 || rect.size.height <= 0) return;
    const float x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    const float half = lineWidth / 2;
    // The outer edge's corner radius as the cairo path makes it, and at least the
    // line's width, so the straight stretches never overlap.
    const float pathRadius = std::max(0.0f, std::min({radius - half, (w - lineWidth) / 2, (h - lineWidth) / 2}));
    const float corner = std::max(pathRadius + half, lineWidth);
    // The corners end on whole points, so their pieces meet the stretches on pixel edges.
    const float left = std::ceil(x + corner), right = std::floor(x + w - corner);
    const float top = std::ceil(y + corner), bottom = std::floor(y + h - corner);
    const bool keep = keptScale == 1;
    const auto curve = [&](const graphene_rect_t& piece) {
        if (keep) strokeKept(snapshot, piece, rect, radius, lineWidth, stops, axis, opacity);
        else strokeWithCairo(snapshot, piece, rect, radius, lineWidth, stops, axis, opacity);
    };
    const bool acrossX = right - left >= 1, acrossY = bottom - top >= 1;
    if (!acrossX && !acrossY) {
        curve(rect);
        return;
    }
    // A pill has no straight run one way: its two round ends are the pieces, so a
    // wide search field is not one full-size drawing.
    if (!acrossY) {
        curve(GRAPHENE_RECT_INIT(x, y, left - x, h));
        curve(GRAPHENE_RECT_INIT(right, y, x + w - right, h));
    } else if (!acrossX) {
        curve(GRAPHENE_RECT_INIT(x, y, w, top - y));
        curve(GRAPHENE_RECT_INIT(x, bottom, w, y + h - bottom));
    } else {
        curve(GRAPHENE_RECT_INIT(x, y, left - x, top - y));
        curve(GRAPHENE_RECT_INIT(right, y, x + w - right, top - y));
        curve(GRAPHENE_RECT_INIT(x, bottom, left - x, y + h - bottom));
        curve(GRAPHENE_RECT_INIT(right, bottom, x + w - right, y + h - bottom));
    }
    if (acrossX) {
        strokeStretch(snapshot, GRAPHENE_RECT_INIT(left, y, right - left, lineWidth), rect, stops, axis, opacity);
        strokeStretch(snapshot, GRAPHENE_RECT_INIT(left, y + h - lineWidth, right - left, lineWidth), rect, stops, axis,
                      opacity);
    }
    if (acrossY) {
        strokeStretch(snapshot, GRAPHENE_RECT_INIT(x, top, lineWidth, bottom - top), rect, stops, axis, opacity);
        strokeStretch(snapshot, GRAPHENE_RECT_INIT(x + w - lineWidth, top, lineWidth, bottom - top), rect, stops, axis,
                      opacity);
    }
}

void strokeInside(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, float lineWidth,
                  const LinearGradient& gradient, double opacity, int keptScale) {
    strokeInside(snapshot, rect, radius, lineWidth, gradient.colors,
                 gradient.direction == LinearGradient::Direction::diagonal ? Axis::diagonal : Axis::horizontal, opacity,
                 keptScale);
}

void radialLight(GtkSnapshot* snapshot, const graphene_rect_t& shape, float shapeRadius, graphene_point_t center,
                 float radius, const Rgba& color) {
    const GskRoundedRect clip = rounded(shape, shapeRadius);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(center.x - radius, center.y - radius, 2 * radius, 2 * radius);
    const GskColorStop stops[] = {
        {0.0f, gdk(color)},
        {1.0f, gdk(color.opacity(0))},
    };
    gtk_snapshot_append_radial_gradient(snapshot, &bounds, &center, radius, radius, 0.0f, 1.0f, stops, 2);
    gtk_snapshot_pop(snapshot);
}

namespace {

void appendPath(cairo_t* cr, const VectorImage::Path& path) {
    cairo_new_path(cr);
    for (const auto& segment : path) {
        const auto& p = segment.points;
        switch (segment.kind) {
            case VectorImage::Segment::Kind::move: cairo_move_to(cr, p[0].x, p[0].y); break;
            case VectorImage::Segment::Kind::line: cairo_line_to(cr, p[0].x, p[0].y); break;
            case VectorImage::Segment::Kind::curve:
                cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                break;
            case VectorImage::Segment::Kind::close: cairo_close_path(cr); break;
        }
    }
}

// Sets the paint as the source; false when there is nothing to paint.
bool setPaint(cairo_t* cr, const VectorImage& image, const VectorImage::Paint& paint, bool opaqueBlack) {
    using Kind = VectorImage::Paint::Kind;
    if (paint.kind == Kind::none) return false;
    if (opaqueBlack) {
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        return true;
    }
    if (paint.kind == Kind::color) {
        cairo_set_source_rgba(cr, paint.color.red, paint.color.green, paint.color.blue, paint.color.alpha);
        return true;
    }
    const auto& gradient = image.gradients.at(static_cast<size_t>(paint.gradient));
    VectorImage::Point from = gradient.from, to = gradient.to;
    if (gradient.boundingBox) {
        // Shares of the outline's own box (its geometry, not its stroke).
        double x0, y0, x1, y1;
        cairo_path_extents(cr, &x0, &y0, &x1, &y1);
        from = {x0 + from.x * (x1 - x0), y0 + from.y * (y1 - y0)};
        to = {x0 + to.x * (x1 - x0), y0 + to.y * (y1 - y0)};
    }
    cairo_pattern_t* pattern = cairo_pattern_create_linear(from.x, from.y, to.x, to.y);
    for (const auto& stop : gradient.stops)
        cairo_pattern_add_color_stop_rgba(pattern, stop.offset, stop.color.red, stop.color.green, stop.color.blue,
                                          stop.color.alpha);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    return true;
}

}  // namespace

void vectorImage(cairo_t* cr, const VectorImage& image, double x, double y, double width, double height,
                 std::optional<Rgba> color) {
    if (width <= 0 || height <= 0 || image.viewWidth <= 0 || image.viewHeight <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, width / image.viewWidth, height / image.viewHeight);
    cairo_translate(cr, -image.viewX, -image.viewY);
    // One colour: the shapes' union is drawn opaque, then painted once in the colour,
    // so overlapping shapes do not show through each other.
    if (color) cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    for (const auto& shape : image.shapes) {
        appendPath(cr, shape.path);
        if (setPaint(cr, image, shape.fill, color.has_value())) {
            cairo_set_fill_rule(cr, shape.fillRule == VectorImage::FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                                     : CAIRO_FILL_RULE_WINDING);
            cairo_fill_preserve(cr);
        }
        if (shape.strokeWidth > 0 && setPaint(cr, image, shape.stroke, color.has_value())) {
            cairo_set_line_width(cr, shape.strokeWidth);
            cairo_set_line_cap(cr, shape.lineCap == VectorImage::LineCap::round    ? CAIRO_LINE_CAP_ROUND
                                   : shape.lineCap == VectorImage::LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                                   : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, shape.lineJoin == VectorImage::LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                                    : shape.lineJoin == VectorImage::LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                                     : CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, 4);  // SVG's default
            cairo_stroke_preserve(cr);
        }
        cairo_new_path(cr);
    }
    if (color) {
        cairo_pattern_t* shapes = cairo_pop_group(cr);
        cairo_set_source_rgba(cr, color->red, color->green, color->blue, color->alpha);
        cairo_mask(cr, shapes);
        cairo_pattern_destroy(shapes);
    }
    cairo_restore(cr);
}

}  // namespace quarn::VeruDrawing
