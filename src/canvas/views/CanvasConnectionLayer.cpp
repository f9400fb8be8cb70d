#include "canvas/views/CanvasConnectionLayer.hpp"

#include "design/Veru.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quarn {

namespace {

constexpr int kTile = 128;  // device pixels
// Rows and columns of tiles kept beyond those in view.
constexpr int kTilesKept = 2;
// More curves changing at once than this (a moved group, another board) draw the image anew.
constexpr size_t kLiveMost = 16;
// How far a zoom frame enlarges or shrinks the kept picture before stroking it anew:
// lines soften one way, and the other leaves more uncovered to stroke around it.
constexpr double kMostZoomScaling = 2;
// The most frames the next zoom picture is spread over (a halving of the scale takes 14
// frames at a wheel notch a frame).
constexpr double kMostPrepareFrames = 16;
// How many frames a zoom out showing strips around its picture takes to prepare the
// one that ends them: fewer strip frames against larger shares.
constexpr double kStripPrepareFrames = 4;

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

// The curves to stroke: those from `from` up to `to` meeting the surface whose mark in
// `pick` (when given) equals `wanted`.
struct Pick {
    const std::vector<bool>* marks = nullptr;
    bool wanted = false;
    size_t from = 0, to = SIZE_MAX;
    bool operator()(size_t i) const { return i >= from && i < to && (!marks || (*marks)[i] == wanted); }
};

// A clear image of the surface in device pixels: `reused` cleared when of that size
// (cairo first copies it for any drawing still showing it).
cairo_surface_t* surfaceImage(const CanvasSurfaceTransform& t, int scaleFactor, cairo_surface_t* reused = nullptr) {
    const int w = static_cast<int>(std::ceil(t.width * scaleFactor));
    const int h = static_cast<int>(std::ceil(t.height * scaleFactor));
    if (reused) {
        double sx = 0, sy = 0;
        cairo_surface_get_device_scale(reused, &sx, &sy);
        if (cairo_image_surface_get_width(reused) == w && cairo_image_surface_get_height(reused) == h &&
            sx == scaleFactor) {
            cairo_surface_flush(reused);
            std::memset(cairo_image_surface_get_data(reused), 0,
                        static_cast<size_t>(cairo_image_surface_get_stride(reused)) * static_cast<size_t>(h));
            cairo_surface_mark_dirty(reused);
            return reused;
        }
        cairo_surface_destroy(reused);
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_set_device_scale(image, scaleFactor, scaleFactor);
    return image;
}

// Adds to the path the pieces of the cubic p0..p3 that may reach into `box`: those
// whose control points' box meets it, halved until they lie within it. A piece left
// out lies wholly outside, so the caps where a run of pieces ends do not reach in.
void addPiecesWithin(cairo_t* cr, Point p0, Point p1, Point p2, Point p3, const Box& box, int depth, bool& open) {
    const Box hull{std::min({p0.x, p1.x, p2.x, p3.x}), std::min({p0.y, p1.y, p2.y, p3.y}),
                   std::max({p0.x, p1.x, p2.x, p3.x}), std::max({p0.y, p1.y, p2.y, p3.y})};
    if (hull.x1 < box.x0 || hull.x0 > box.x1 || hull.y1 < box.y0 || hull.y0 > box.y1) {
        open = false;
        return;
    }
    const bool inside = hull.x0 >= box.x0 && hull.x1 <= box.x1 && hull.y0 >= box.y0 && hull.y1 <= box.y1;
    if (inside || depth == 0) {
        if (!open) cairo_move_to(cr, p0.x, p0.y);
        cairo_curve_to(cr, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
        open = true;
        return;
    }
    const auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    const Point p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
    const Point p012 = mid(p01, p12), p123 = mid(p12, p23), m = mid(p012, p123);
    addPiecesWithin(cr, p0, p01, p012, m, box, depth - 1, open);
    addPiecesWithin(cr, m, p123, p23, p3, box, depth - 1, open);
}

// Strokes, in order, the picked curves that reach into `within` when given, else the
// surface; returns how many. Trimmed, a curve far longer than the area is stroked only
// where it comes near it: the pixels within are the same, up to the rasteriser's rounding.
size_t strokeCurves(cairo_t* cr, const Curves& curves, const CanvasSurfaceTransform& t, Pick pick, const Box* within,
                    bool trimmed = false) {
    const double lineWidth = lineWidthAt(t.viewport.scale);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    const Rgba from = Veru::violet.opacity(0.8), to = Veru::cyan.opacity(0.8);
    size_t stroked = 0;
    for (size_t i = 0; i < curves.size(); ++i) {
        if (!pick(i)) continue;
        const Point p = t.toScreen(curves[i].from), q = t.toScreen(curves[i].to);
        // Tiles reach past the surface: within one, what meets the tile counts.
        const Box box{std::min(p.x, q.x) - lineWidth, std::min(p.y, q.y) - lineWidth,
                      std::max(p.x, q.x) + lineWidth, std::max(p.y, q.y) + lineWidth};
        if (within ? !box.meets(*within) : !meetsSurface(p, q, t)) continue;
        const Point c1{p.x + 0.4 * (q.x - p.x), p.y}, c2{q.x - 0.4 * (q.x - p.x), q.y};
        if (trimmed) {
            const Box area = within ? *within : Box{0, 0, t.width, t.height};
            bool open = false;
            addPiecesWithin(cr, p, c1, c2, q,
                            {area.x0 - lineWidth, area.y0 - lineWidth, area.x1 + lineWidth, area.y1 + lineWidth}, 24,
                            open);
        } else {
            cairo_move_to(cr, p.x, p.y);
            cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, q.x, q.y);
        }
        cairo_pattern_t* gradient = cairo_pattern_create_linear(p.x, p.y, q.x, q.y);
        cairo_pattern_add_color_stop_rgba(gradient, 0, from.red, from.green, from.blue, from.alpha);
        cairo_pattern_add_color_stop_rgba(gradient, 1, to.red, to.green, to.blue, to.alpha);
        cairo_set_source(cr, gradient);
        cairo_stroke(cr);
        cairo_pattern_destroy(gradient);
        ++stroked;
    }
    return stroked;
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
    dropTiles();
    dropZoomPicture();
}

size_t CanvasConnectionLayer::draw(cairo_t* cr, const Curves& curves, const CanvasSurfaceTransform& t, bool trimmed) {
    strokeCurves(cr, curves, t, {}, nullptr, trimmed);
    size_t met = 0;
    for (const auto& c : curves) met += meetsSurface(t.toScreen(c.from), t.toScreen(c.to), t) ? 1 : 0;
    return met;
}

size_t CanvasConnectionLayer::snapshot(GtkSnapshot* snapshot, const Curves& curves, const CanvasSurfaceTransform& t,
                                       int scaleFactor) {
    size_t met = 0;
    for (const auto& c : curves) met += meetsSurface(t.toScreen(c.from), t.toScreen(c.to), t) ? 1 : 0;
    const double scale = t.viewport.scale;
    const bool zooming = scale_ != 0 && scale != scale_;
    scale_ = scale;
    if (zooming || t.width <= 0 || t.height <= 0) {
        // Each frame of a zoom has a scale of its own: the tiles go until the scale
        // holds for a frame, and a picture of the surface stands in for them meanwhile.
        // At the zoom's start the tiles still hold the view before it: they make that picture.
        if (!zoomPicture_ && !drawn_.empty() && curves == drawn_ && scaleFactor == scaleFactor_ &&
            t.width == previous_.width && t.height == previous_.height)
            pictureFromTiles(curves);
        dropTiles();
        drawn_.clear();
        if (t.width > 0 && t.height > 0) snapshotZoom(snapshot, curves, t, scaleFactor);
        previous_ = t;
        return met;
    }
    previous_ = t;
    dropZoomPicture();
    // The tiles lie on the pixels of the canvas origin's plane: a pan by whole pixels
    // keeps them, a pan between pixels does not.
    const Point origin = t.toScreen({0, 0});
    const double ox = origin.x * scaleFactor, oy = origin.y * scaleFactor;
    const double baseX = std::floor(ox), baseY = std::floor(oy);
    const double phaseX = ox - baseX, phaseY = oy - baseY;
    const bool samePlace = std::abs(phaseX - phaseX_) < 1e-6 && std::abs(phaseY - phaseY_) < 1e-6;
    if (!samePlace || scaleFactor != scaleFactor_ || curves.size() != drawn_.size()) {
        dropTiles();
        live_.assign(curves.size(), false);
    } else {
        std::vector<size_t> moved;
        for (size_t i = 0; i < curves.size() && moved.size() <= kLiveMost; ++i)
            if (!live_[i] && !(curves[i] == drawn_[i])) moved.push_back(i);
        if (moved.size() > kLiveMost) live_.assign(curves.size(), false);
        else
            for (size_t i : moved) live_[i] = true;
        if (!moved.empty()) dropTiles();
    }
    scaleFactor_ = scaleFactor;
    phaseX_ = phaseX;
    phaseY_ = phaseY;
    baseX_ = baseX;
    baseY_ = baseY;
    drawn_ = curves;

    // The tiles meeting the surface, in device pixels of the plane.
    const double sf = scaleFactor;
    const auto first = [](double from) { return static_cast<int>(std::floor(from / kTile)); };
    const int c0 = first(-baseX), c1 = first(std::ceil(t.width * sf) - 1 - baseX);
    const int r0 = first(-baseY), r1 = first(std::ceil(t.height * sf) - 1 - baseY);
    // Missing tiles are stroked in blocks, each curve once for a block: all of them
    // together when none is kept, else a block for each run along a row (a pan's
    // new row, or a tile at each row's end).
    size_t stroked = 0;
    const size_t shown = static_cast<size_t>(c1 - c0 + 1) * static_cast<size_t>(r1 - r0 + 1);
    bool anyKept = false;
    for (int row = r0; row <= r1 && !anyKept; ++row)
        for (int column = c0; column <= c1 && !anyKept; ++column) anyKept = tiles_.contains({column, row});
    if (!anyKept) {
        drawBlock(c0, c1, r0, r1, curves, t);
        stroked = shown;
    } else {
        for (int row = r0; row <= r1; ++row) {
            for (int column = c0; column <= c1;) {
                if (tiles_.contains({column, row})) {
                    ++column;
                    continue;
                }
                int end = column;
                while (end < c1 && !tiles_.contains({end + 1, row})) ++end;
                drawBlock(column, end, row, row, curves, t);
                stroked += static_cast<size_t>(end - column + 1);
                column = end + 1;
            }
        }
    }
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            const Tile& tile = tiles_.at({column, row});
            if (!tile.image) continue;
            // Each piece is a cairo drawing of its own, cut to the surface: the renderer
            // copies a texture's pixels one by one through floats on every frame, while it
            // paints an image with a plain copy. The pieces are never written again, so the
            // drawings keep them without a copy.
            const double x = (baseX + column * kTile) / sf, y = (baseY + row * kTile) / sf;
            const double x0 = std::max(0.0, x), y0 = std::max(0.0, y);
            const double x1 = std::min(t.width, x + kTile / sf), y1 = std::min(t.height, y + kTile / sf);
            const graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x0), static_cast<float>(y0),
                                                              static_cast<float>(x1 - x0), static_cast<float>(y1 - y0));
            cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
            cairo_set_source_surface(cr, tile.image, x, y);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
    }
    if (shown > 0 && stroked == shown) ++fullDraws_;
    tilesDrawn_ += stroked;
    // Tiles a pan left behind go; a margin stays for a pan that turns back.
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        const Key& k = it->first;
        if (k.column < c0 - kTilesKept || k.column > c1 + kTilesKept || k.row < r0 - kTilesKept ||
            k.row > r1 + kTilesKept) {
            if (it->second.image) cairo_surface_destroy(it->second.image);
            it = tiles_.erase(it);
        } else {
            ++it;
        }
    }
    appendDrawing(snapshot, curves, t, {&live_, true});
    return met;
}

// Strokes the resting curves over the tiles of columns c0..c1 and rows r0..r1 once,
// and keeps each tile that shows any of them.
void CanvasConnectionLayer::drawBlock(int c0, int c1, int r0, int r1, const Curves& curves,
                                      const CanvasSurfaceTransform& t) {
    const double sf = scaleFactor_;
    const int columns = c1 - c0 + 1, rows = r1 - r0 + 1;
    const double x = (baseX_ + c0 * kTile) / sf, y = (baseY_ + r0 * kTile) / sf;
    const Box within{x, y, x + columns * kTile / sf, y + rows * kTile / sf};
    const double lineWidth = lineWidthAt(t.viewport.scale);
    const Pick resting{&live_, false};
    bool any = false;
    for (size_t i = 0; i < curves.size() && !any; ++i) {
        if (!resting(i)) continue;
        const Point p = t.toScreen(curves[i].from), q = t.toScreen(curves[i].to);
        any = Box{std::min(p.x, q.x) - lineWidth, std::min(p.y, q.y) - lineWidth, std::max(p.x, q.x) + lineWidth,
                  std::max(p.y, q.y) + lineWidth}
                  .meets(within);
    }
    if (!any) {
        for (int row = r0; row <= r1; ++row)
            for (int column = c0; column <= c1; ++column) tiles_[{column, row}] = {};
        return;
    }
    cairo_surface_t* block = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns * kTile, rows * kTile);
    cairo_surface_set_device_scale(block, sf, sf);
    cairo_t* cr = cairo_create(block);
    cairo_translate(cr, -x, -y);
    strokeCurves(cr, curves, t, resting, &within);
    cairo_destroy(cr);
    cairo_surface_flush(block);
    const auto* data = cairo_image_surface_get_data(block);
    const int stride = cairo_image_surface_get_stride(block);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const auto* corner = data + static_cast<ptrdiff_t>(row) * kTile * stride + column * kTile * 4;
            bool blank = true;
            for (int line = 0; line < kTile && blank; ++line) {
                const auto* pixels = reinterpret_cast<const uint32_t*>(corner + static_cast<ptrdiff_t>(line) * stride);
                blank = std::all_of(pixels, pixels + kTile, [](uint32_t v) { return v == 0; });
            }
            Tile& tile = tiles_[{c0 + column, r0 + row}];
            if (blank) continue;
            tile.image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTile, kTile);
            auto* target = cairo_image_surface_get_data(tile.image);
            const int pieceStride = cairo_image_surface_get_stride(tile.image);
            for (int line = 0; line < kTile; ++line)
                std::memcpy(target + static_cast<ptrdiff_t>(line) * pieceStride,
                            corner + static_cast<ptrdiff_t>(line) * stride, static_cast<size_t>(kTile) * 4);
            cairo_surface_mark_dirty(tile.image);
            cairo_surface_set_device_scale(tile.image, sf, sf);
        }
    }
    cairo_surface_destroy(block);
}

// The zoom picture of the view before the zoom, copied from the tiles that show it and
// the curves drawn over them, so the zoom's first frame strokes no curve it had at rest.
void CanvasConnectionLayer::pictureFromTiles(const Curves& curves) {
    const CanvasSurfaceTransform& t = previous_;
    const double sf = scaleFactor_;
    const auto first = [](double from) { return static_cast<int>(std::floor(from / kTile)); };
    const int c0 = first(-baseX_), c1 = first(std::ceil(t.width * sf) - 1 - baseX_);
    const int r0 = first(-baseY_), r1 = first(std::ceil(t.height * sf) - 1 - baseY_);
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column)
            if (!tiles_.contains({column, row})) return;
    zoomPicture_ = surfaceImage(t, scaleFactor_);
    cairo_t* cr = cairo_create(zoomPicture_);
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            const Tile& tile = tiles_.at({column, row});
            if (!tile.image) continue;
            cairo_set_source_surface(cr, tile.image, (baseX_ + column * kTile) / sf, (baseY_ + row * kTile) / sf);
            cairo_paint(cr);
        }
    }
    strokeCurves(cr, curves, t, {&live_, true}, nullptr);
    cairo_destroy(cr);
    keepZoomPicture(t, scaleFactor_, curves);
    ++zoomPicturesFromTiles_;
}

// The zoom picture just drawn is the one shown: what it was drawn for.
void CanvasConnectionLayer::keepZoomPicture(const CanvasSurfaceTransform& t, int scaleFactor, const Curves& curves) {
    cairo_surface_flush(zoomPicture_);
    zoomFrom_ = t;
    zoomFactor_ = scaleFactor;
    zoomCurves_ = curves;
}

// A zoom frame: the kept picture shown scaled when it is near enough in scale, with
// what it leaves uncovered stroked anew, cut to whole points around it; else the
// curves stroked into a new picture.
void CanvasConnectionLayer::snapshotZoom(GtkSnapshot* snapshot, const Curves& curves, const CanvasSurfaceTransform& t,
                                         int scaleFactor) {
    const bool same = scaleFactor == zoomFactor_ && curves == zoomCurves_;
    const auto ratioOf = [&](const CanvasSurfaceTransform& from) { return t.viewport.scale / from.viewport.scale; };
    const auto serves = [&](cairo_surface_t* picture, const CanvasSurfaceTransform& from) {
        const double ratio = ratioOf(from);
        return picture && same && t.width == from.width && t.height == from.height && ratio <= kMostZoomScaling &&
               ratio >= 1 / kMostZoomScaling;
    };
    const auto covers = [&](const CanvasSurfaceTransform& from) {
        const double ratio = ratioOf(from);
        const Point at = t.toScreen(from.toCanvas({0, 0}));
        return at.x <= 0 && at.y <= 0 && at.x + t.width * ratio >= t.width && at.y + t.height * ratio >= t.height;
    };
    bool tookOver = false;
    // The prepared picture takes over once it is whole and covers the surface alone, or
    // the shown one no longer serves (then what is left of it is stroked now).
    if (serves(nextPicture_, nextFrom_) &&
        ((nextDone_ == nextCurves_.size() && covers(nextFrom_)) || !serves(zoomPicture_, zoomFrom_))) {
        strokeNext(nextCurves_.size());
        cairo_surface_flush(nextPicture_);
        // The picture shown so far becomes the next one from the next frame on, once no
        // drawing of this frame shows it: a new image would cost its memory's pages anew.
        if (spare_) cairo_surface_destroy(spare_);
        spare_ = std::exchange(zoomPicture_, std::exchange(nextPicture_, nullptr));
        zoomFrom_ = nextFrom_;
        ++zoomPicturesPrepared_;
        tookOver = true;
    }
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(t.width), static_cast<float>(t.height));
    if (!serves(zoomPicture_, zoomFrom_)) {
        dropZoomPicture();
        zoomPicture_ = surfaceImage(t, scaleFactor);
        cairo_t* cr = cairo_create(zoomPicture_);
        strokeCurves(cr, curves, t, {}, nullptr);
        cairo_destroy(cr);
        keepZoomPicture(t, scaleFactor, curves);
        ++zoomPictures_;
        cairo_t* shown = gtk_snapshot_append_cairo(snapshot, &bounds);
        cairo_set_source_surface(shown, zoomPicture_, 0, 0);
        cairo_paint(shown);
        cairo_destroy(shown);
        prepareNext(curves, t);
        return;
    }
    const double ratio = ratioOf(zoomFrom_);
    ++zoomPicturesScaled_;
    // Where the picture's top left falls now; it spans the surface times the ratio.
    const Point at = t.toScreen(zoomFrom_.toCanvas({0, 0}));
    // The picture fills the whole points inside it; around them the curves are stroked.
    const double i0 = std::clamp(std::ceil(at.x), 0.0, t.width), j0 = std::clamp(std::ceil(at.y), 0.0, t.height);
    const double i1 = std::clamp(std::floor(at.x + t.width * ratio), i0, t.width);
    const double j1 = std::clamp(std::floor(at.y + t.height * ratio), j0, t.height);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    cairo_save(cr);
    cairo_rectangle(cr, i0, j0, i1 - i0, j1 - j0);
    cairo_clip(cr);
    cairo_translate(cr, at.x, at.y);
    cairo_scale(cr, ratio, ratio);
    cairo_set_source_surface(cr, zoomPicture_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Its edge pixels reach to the cut, not fading into the strokes beside them.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
    if (i0 > 0 || j0 > 0 || i1 < t.width || j1 < t.height) ++stripFrames_;
    const Box around[] = {{0, 0, t.width, j0},
                          {0, j1, t.width, t.height},
                          {0, j0, i0, j1},
                          {i1, j0, t.width, j1}};
    for (const Box& box : around) {
        if (box.x1 <= box.x0 || box.y1 <= box.y0) continue;
        cairo_save(cr);
        cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        cairo_clip(cr);
        strokeCurves(cr, curves, t, {}, &box, true);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    if (!tookOver) prepareNext(curves, t);
}

// Strokes a share of the curves into the picture the zoom will need next, about the
// canvas point that stays in place from the previous frame to this one: on a zoom in
// at twice the shown picture's scale, on a zoom out at half it, or, when the shown one
// already leaves strips to stroke around it, at half the scale a few frames on (so it
// takes over after those and the one after it has a whole halving to be prepared in).
// The shares spread it over the frames until it takes over.
void CanvasConnectionLayer::prepareNext(const Curves& curves, const CanvasSurfaceTransform& t) {
    const double before = previous_.viewport.scale, now = t.viewport.scale;
    if (before <= 0 || before == now || previous_.width != t.width || previous_.height != t.height) return;
    const bool out = now < before;
    const double rate = now / before;
    const double shown = zoomFrom_.viewport.scale;
    const Point still{(previous_.viewport.offset.width - t.viewport.offset.width) / (now - before),
                      (previous_.viewport.offset.height - t.viewport.offset.height) / (now - before)};
    const Point at = t.toScreen(still);
    const auto about = [&](double scale) {
        CanvasSurfaceTransform next = t;
        next.viewport.scale = scale;
        next.viewport.offset = {at.x - t.width / 2 - still.x * scale, at.y - t.height / 2 - still.y * scale};
        return next;
    };
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    const auto keeps = [&] {
        if (!nextPicture_ || (out ? nextFrom_.viewport.scale >= shown : nextFrom_.viewport.scale <= shown)) return false;
        const auto next = about(nextFrom_.viewport.scale);
        return near(nextFrom_.viewport.offset.width, next.viewport.offset.width) &&
               near(nextFrom_.viewport.offset.height, next.viewport.offset.height);
    };
    if (!keeps()) {
        // Just under twice enlarged on the frame it is due, so that it serves then, and
        // serving by the time the shown one shrinks to half, whatever the zoom does meanwhile.
        const double half = shown / kMostZoomScaling;
        const double wanted = !out           ? shown * kMostZoomScaling
                              : now >= shown ? half
                                             : std::clamp(now * std::pow(rate, kStripPrepareFrames) /
                                                              (kMostZoomScaling * 0.95),
                                                          half / kMostZoomScaling, half);
        // A zoom stops at the scale limits: a picture past them would hold curves no
        // frame shows. It is still due when the wanted one would be.
        const double scale = out && now >= smallest_ ? std::max(wanted, smallest_)
                             : !out && now <= largest_ ? std::min(wanted, largest_)
                                                       : wanted;
        dropNextPicture();
        if (out ? scale >= shown : scale <= shown) return;
        nextDue_ = out ? wanted * kMostZoomScaling : scale;
        const auto next = about(scale);
        nextPicture_ = surfaceImage(t, zoomFactor_, std::exchange(spare_, nullptr));
        nextFrom_ = next;
        // The shares are counted in the curves it shows, so that each costs about the same.
        for (const auto& c : curves)
            if (meetsSurface(next.toScreen(c.from), next.toScreen(c.to), next)) nextCurves_.push_back(c);
    }
    const size_t count = nextCurves_.size();
    if (nextDone_ >= count) return;
    // It takes over on the first frame it serves covering the surface: a zoom out reaching
    // twice the scale wanted for it, a zoom in reaching its scale. The frames before that share it.
    const double frames = std::ceil(std::log(nextDue_ / now) / std::log(rate) - 1e-9);
    const double spread = std::clamp(frames, 1.0, kMostPrepareFrames);
    const size_t share = static_cast<size_t>(std::ceil((count - nextDone_) / spread));
    strokeNext(std::min(count, nextDone_ + share));
}

// Strokes the next picture's curves up to `end` into it.
void CanvasConnectionLayer::strokeNext(size_t end) {
    cairo_t* cr = cairo_create(nextPicture_);
    preparedStrokes_ += strokeCurves(cr, nextCurves_, nextFrom_, {nullptr, false, nextDone_, end}, nullptr, true);
    cairo_destroy(cr);
    nextDone_ = end;
}

void CanvasConnectionLayer::dropNextPicture() {
    if (nextPicture_) cairo_surface_destroy(nextPicture_);
    nextPicture_ = nullptr;
    nextCurves_.clear();
    nextDone_ = 0;
}

void CanvasConnectionLayer::dropZoomPicture() {
    if (zoomPicture_) cairo_surface_destroy(zoomPicture_);
    zoomPicture_ = nullptr;
    if (spare_) cairo_surface_destroy(spare_);
    spare_ = nullptr;
    zoomCurves_.clear();
    dropNextPicture();
}

void CanvasConnectionLayer::dropTiles() {
    for (auto& [key, tile] : tiles_)
        if (tile.image) cairo_surface_destroy(tile.image);
    tiles_.clear();
}

}  // namespace quarn
