#include "canvas/views/CanvasConnectionLayer.hpp"

#include "design/Veru.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quarn {

namespace {

constexpr int kTile = 128;  // device pixels
// More curves changing at once than this (a moved group, another board) draw the image anew.
constexpr size_t kLiveMost = 16;

using Curves = std::vector<CanvasConnectionLayer::Curve>;

struct Box {
    double x0, y0, x1, y1;
    bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

double lineWidthAt(double scale) {
    return std::max(2 * scale, 1.2);
}

// Whether any of a curve's stroke can show: the control points lie within the ends'
// box, and the stroke reaches a line width beyond it.
bool meetsSurface(Point p, Point q, const CanvasSurfaceTransform& t) {
    const double m = lineWidthAt(t.viewport.scale);
    return !(std::max(p.x, q.x) < -m || std::min(p.x, q.x) > t.width + m || std::max(p.y, q.y) < -m ||
             std::min(p.y, q.y) > t.height + m);
}

// The curves to stroke: those meeting the surface whose mark in `pick` (when given) equals `wanted`.
struct Pick {
    const std::vector<bool>* marks = nullptr;
    bool wanted = false;
    bool operator()(size_t i) const { return !marks || (*marks)[i] == wanted; }
};

// Strokes, in order, the picked curves that reach into `within` when given.
void strokeCurves(cairo_t* cr, const Curves& curves, const CanvasSurfaceTransform& t, Pick pick, const Box* within) {
    const double lineWidth = lineWidthAt(t.viewport.scale);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    const Rgba from = Veru::violet.opacity(0.8), to = Veru::cyan.opacity(0.8);
    for (size_t i = 0; i < curves.size(); ++i) {
        if (!pick(i)) continue;
        const Point p = t.toScreen(curves[i].from), q = t.toScreen(curves[i].to);
        if (!meetsSurface(p, q, t)) continue;
        const Box box{std::min(p.x, q.x) - lineWidth, std::min(p.y, q.y) - lineWidth,
                      std::max(p.x, q.x) + lineWidth, std::max(p.y, q.y) + lineWidth};
        if (within && !box.meets(*within)) continue;
        cairo_move_to(cr, p.x, p.y);
        cairo_curve_to(cr, p.x + 0.4 * (q.x - p.x), p.y, q.x - 0.4 * (q.x - p.x), q.y, q.x, q.y);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(p.x, p.y, q.x, q.y);
        cairo_pattern_add_color_stop_rgba(gradient, 0, from.red, from.green, from.blue, from.alpha);
        cairo_pattern_add_color_stop_rgba(gradient, 1, to.red, to.green, to.blue, to.alpha);
        cairo_set_source(cr, gradient);
        cairo_stroke(cr);
        cairo_pattern_destroy(gradient);
    }
}

// The picked curves as one cairo drawing kept to the area they cover, cut to the surface.
void appendDrawing(GtkSnapshot* snapshot, const Curves& curves, const CanvasSurfaceTransform& t, Pick pick) {
    const double lineWidth = lineWidthAt(t.viewport.scale);
    double x0 = t.width, y0 = t.height, x1 = 0, y1 = 0;
    bool any = false;
    for (size_t i = 0; i < curves.size(); ++i) {
        if (!pick(i)) continue;
        const Point p = t.toScreen(curves[i].from), q = t.toScreen(curves[i].to);
        if (!meetsSurface(p, q, t)) continue;
        any = true;
        x0 = std::min({x0, p.x, q.x});
        y0 = std::min({y0, p.y, q.y});
        x1 = std::max({x1, p.x, q.x});
        y1 = std::max({y1, p.y, q.y});
    }
    if (!any) return;
    x0 = std::max(0.0, std::floor(x0 - lineWidth));
    y0 = std::max(0.0, std::floor(y0 - lineWidth));
    x1 = std::min(t.width, std::ceil(x1 + lineWidth));
    y1 = std::min(t.height, std::ceil(y1 + lineWidth));
    if (x1 <= x0 || y1 <= y0) return;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x0), static_cast<float>(y0),
                                                      static_cast<float>(x1 - x0), static_cast<float>(y1 - y0));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    strokeCurves(cr, curves, t, pick, nullptr);
    cairo_destroy(cr);
}

}  // namespace

CanvasConnectionLayer::~CanvasConnectionLayer() {
    dropImage();
}

size_t CanvasConnectionLayer::draw(cairo_t* cr, const Curves& curves, const CanvasSurfaceTransform& t) {
    strokeCurves(cr, curves, t, {}, nullptr);
    size_t met = 0;
    for (const auto& c : curves) met += meetsSurface(t.toScreen(c.from), t.toScreen(c.to), t) ? 1 : 0;
    return met;
}

size_t CanvasConnectionLayer::snapshot(GtkSnapshot* snapshot, const Curves& curves, const CanvasSurfaceTransform& t,
                                       int scaleFactor) {
    size_t met = 0;
    for (const auto& c : curves) met += meetsSurface(t.toScreen(c.from), t.toScreen(c.to), t) ? 1 : 0;
    const double scale = t.viewport.scale;
    const Point origin = t.toScreen({0, 0});
    const bool zooming = scale_ != 0 && scale != scale_;
    const bool sameLook = image_ && !zooming && t.width == width_ && t.height == height_ &&
                          scaleFactor == scaleFactor_ && curves.size() == drawn_.size();
    const double fx = origin.x - origin_.x, fy = origin.y - origin_.y;
    const double dx = std::round(fx), dy = std::round(fy);
    const bool wholeShift = std::abs(fx - dx) < 1e-6 && std::abs(fy - dy) < 1e-6;
    bool changed = false;
    if (zooming || t.width <= 0 || t.height <= 0) {
        // Each frame of a zoom has a scale of its own, so nothing kept would be shown
        // twice: the curves are drawn directly until the scale holds for a frame.
        dropImage();
    } else if (!sameLook || !wholeShift) {
        live_.assign(curves.size(), false);
        drawWhole(curves, t, scaleFactor);
        changed = true;
    } else {
        std::vector<size_t> moved;
        for (size_t i = 0; i < curves.size() && moved.size() <= kLiveMost; ++i)
            if (!live_[i] && !(curves[i] == drawn_[i])) moved.push_back(i);
        if (moved.size() > kLiveMost) live_.assign(curves.size(), false);
        else
            for (size_t i : moved) live_[i] = true;
        if (!moved.empty()) {
            drawWhole(curves, t, scaleFactor);
            changed = true;
        } else if (dx != 0 || dy != 0) {
            scroll(static_cast<int>(dx), static_cast<int>(dy), curves, t);
            changed = true;
        }
    }
    scale_ = scale;
    width_ = t.width;
    height_ = t.height;
    scaleFactor_ = scaleFactor;
    origin_ = origin;
    drawn_ = curves;

    if (!image_) {
        appendDrawing(snapshot, curves, t, {});
        return met;
    }
    if (changed) makeTiles();
    // Each piece is a cairo drawing of its own: the renderer copies a texture's pixels
    // one by one through floats on every frame, while it paints an image with a plain copy.
    // The pieces are never written again, so the drawings keep them without a copy.
    for (const auto& tile : tiles_) {
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &tile.bounds);
        cairo_set_source_surface(cr, tile.image, tile.bounds.origin.x, tile.bounds.origin.y);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    appendDrawing(snapshot, curves, t, {&live_, true});
    return met;
}

void CanvasConnectionLayer::drawWhole(const Curves& curves, const CanvasSurfaceTransform& t, int scaleFactor) {
    const int w = static_cast<int>(std::ceil(t.width)) * scaleFactor, h = static_cast<int>(std::ceil(t.height)) * scaleFactor;
    if (!image_ || cairo_image_surface_get_width(image_) != w || cairo_image_surface_get_height(image_) != h ||
        scaleFactor != scaleFactor_) {
        dropImage();
        image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_set_device_scale(image_, scaleFactor, scaleFactor);
    }
    cairo_t* cr = cairo_create(image_);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    strokeCurves(cr, curves, t, {&live_, false}, nullptr);
    cairo_destroy(cr);
    ++fullDraws_;
}

// Moves the kept pixels by (dx, dy) points and strokes what came into view.
void CanvasConnectionLayer::scroll(int dx, int dy, const Curves& curves, const CanvasSurfaceTransform& t) {
    const int sf = scaleFactor_;
    const int w = cairo_image_surface_get_width(image_), h = cairo_image_surface_get_height(image_);
    const int px = dx * sf, py = dy * sf;
    if (std::abs(px) >= w || std::abs(py) >= h) {
        drawWhole(curves, t, sf);
        return;
    }
    cairo_surface_flush(image_);
    auto* data = cairo_image_surface_get_data(image_);
    const int stride = cairo_image_surface_get_stride(image_);
    const int columns = w - std::abs(px);
    const auto moveRow = [&](int to, int from) {
        uint8_t* target = data + static_cast<ptrdiff_t>(to) * stride;
        const uint8_t* source = data + static_cast<ptrdiff_t>(from) * stride;
        std::memmove(target + std::max(px, 0) * 4, source + std::max(-px, 0) * 4, static_cast<size_t>(columns) * 4);
        // The columns that came into view start clear.
        if (px > 0) std::memset(target, 0, static_cast<size_t>(px) * 4);
        if (px < 0) std::memset(target + static_cast<ptrdiff_t>(columns) * 4, 0, static_cast<size_t>(-px) * 4);
    };
    if (py >= 0)
        for (int row = h - 1; row >= py; --row) moveRow(row, row - py);
    else
        for (int row = 0; row < h + py; ++row) moveRow(row, row - py);
    const int clearFrom = py >= 0 ? 0 : h + py;
    for (int row = clearFrom; row < clearFrom + std::abs(py); ++row) std::memset(data + static_cast<ptrdiff_t>(row) * stride, 0, static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(image_);

    // The rows that came into view across the whole width, then the columns beside the
    // rest: the two strips do not overlap, so no pixel is stroked twice.
    const double W = t.width, H = t.height;
    std::vector<Box> strips;
    if (dy > 0) strips.push_back({0, 0, W, double(dy)});
    if (dy < 0) strips.push_back({0, H + dy, W, H});
    const double restTop = dy > 0 ? dy : 0, restBottom = dy < 0 ? H + dy : H;
    if (dx > 0) strips.push_back({0, restTop, double(dx), restBottom});
    if (dx < 0) strips.push_back({W + dx, restTop, W, restBottom});
    cairo_t* cr = cairo_create(image_);
    for (const auto& strip : strips) {
        if (strip.x1 <= strip.x0 || strip.y1 <= strip.y0) continue;
        cairo_save(cr);
        cairo_rectangle(cr, strip.x0, strip.y0, strip.x1 - strip.x0, strip.y1 - strip.y0);
        cairo_clip(cr);
        strokeCurves(cr, curves, t, {&live_, false}, &strip);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
}

// The kept image cut into pieces, leaving out those without any curve.
void CanvasConnectionLayer::makeTiles() {
    dropTiles();
    cairo_surface_flush(image_);
    const auto* data = cairo_image_surface_get_data(image_);
    const int stride = cairo_image_surface_get_stride(image_);
    const int w = cairo_image_surface_get_width(image_), h = cairo_image_surface_get_height(image_);
    const double sf = scaleFactor_;
    for (int ty = 0; ty < h; ty += kTile) {
        for (int tx = 0; tx < w; tx += kTile) {
            const int tw = std::min(kTile, w - tx), th = std::min(kTile, h - ty);
            bool blank = true;
            for (int row = ty; row < ty + th && blank; ++row) {
                const auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride) + tx;
                blank = std::all_of(pixels, pixels + tw, [](uint32_t v) { return v == 0; });
            }
            if (blank) continue;
            cairo_surface_t* piece = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
            auto* target = cairo_image_surface_get_data(piece);
            const int pieceStride = cairo_image_surface_get_stride(piece);
            for (int row = 0; row < th; ++row)
                std::memcpy(target + static_cast<ptrdiff_t>(row) * pieceStride,
                            data + static_cast<ptrdiff_t>(ty + row) * stride + static_cast<ptrdiff_t>(tx) * 4,
                            static_cast<size_t>(tw) * 4);
            cairo_surface_mark_dirty(piece);
            cairo_surface_set_device_scale(piece, sf, sf);
            tiles_.push_back({piece, GRAPHENE_RECT_INIT(static_cast<float>(tx / sf), static_cast<float>(ty / sf),
                                                        static_cast<float>(tw / sf), static_cast<float>(th / sf))});
        }
    }
}

void CanvasConnectionLayer::dropTiles() {
    for (auto& tile : tiles_) cairo_surface_destroy(tile.image);
    tiles_.clear();
}

void CanvasConnectionLayer::dropImage() {
    dropTiles();
    if (image_) cairo_surface_destroy(image_);
    image_ = nullptr;
}

}  // namespace quarn
