/*
 * Paints one symbol by one of three routes and cross-fades when the symbol changes. A settled
 * symbol in a plain colour comes from a cache of finished images when the widget draws with cairo,
 * a gradient fill goes through a cached mask, and the rest is drawn afresh by VeruSymbols.
 * snapshot_vfunc chooses the route from the progress of replace_, which setSymbol restarts at 0.
 * Both caches are static, so an entry made for one view serves others with the same key.
 */
#include "design/components/VeruSymbolView.hpp"

#include "base/RecentlyKept.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruSymbols.hpp"
#include "design/components/VeruWidgets.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace quarn {

VeruSymbolView::VeruSymbolView(std::string symbol, double pointSize)
    : Glib::ObjectBase("QuarnVeruSymbolView"), symbol_(std::move(symbol)), pointSize_(pointSize), color_(Veru::primary), animator_(*this) {
    // Pointer events pass through to the widget underneath, so a symbol inside a button never
    // becomes the event target itself.
    set_can_target(false);
    // Assistive technology skips the symbol, so any label has to come from the widget around it.
    // The -1 ends the variadic list of states.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

VeruSymbolView::~VeruSymbolView() = default;

namespace {

using Mask = std::shared_ptr<cairo_surface_t>;

// A drawing made into an image of width × height pixels at `scale` pixels a point.
cairo_surface_t* drawnImage(GtkSnapshot* drawing, int width, int height, int scale) {
    // Consumes the snapshot and returns a node owned here, or null when nothing was drawn, which
    // is why the unref is guarded.
    GskRenderNode* node = gtk_snapshot_free_to_node(drawing);
    cairo_surface_t* image = VeruDrawing::drawnImage(node, width, height, scale);
    if (node) gsk_render_node_unref(node);
    return image;
}

// Rendering a symbol costs more than drawing an image, and every card or banner
// with a gradient symbol would do it afresh: the masks drawn lately are kept, newest
// first, ready to paint.
Mask maskFor(const std::string& key, int pixels, const std::function<void(GtkSnapshot*)>& draw) {
    static RecentlyKept<std::pair<std::string, Mask>> kept(24);
    if (const auto* found = kept.find([&](const auto& entry) { return entry.first == key; })) return found->second;
    GtkSnapshot* drawing = gtk_snapshot_new();
    draw(drawing);
    // The scale is 1 because `pixels` already counts device pixels: the caller multiplied by the
    // scale factor and draws the symbol at that size. Shared ownership lets a view keep painting
    // with its mask after the cache lets go of it.
    return kept.keep({key, Mask(drawnImage(drawing, pixels, pixels, 1), cairo_surface_destroy)}).second;
}

using Image = std::shared_ptr<cairo_surface_t>;

// A symbol recoloured and rendered at its size, by key. GTK's software renderer
// recolours a symbolic icon through a colour matrix, pixel by pixel, every time it is
// drawn; a board shows dozens of symbols on every frame.
Image keptSymbol(const std::string& key, const std::function<Image()>& render) {
    static RecentlyKept<std::pair<std::string, Image>> kept(48);
    return kept.findOrKeep([&](const auto& entry) { return entry.first == key; },
                           [&] { return std::pair{key, render()}; })
        .second;
}

}  // namespace

// Returns false only when the widget is not drawn with cairo, and snapshot_vfunc then falls back
// to drawSymbol. True means the symbol is dealt with, even if rendering gave no image and nothing
// was painted.
bool VeruSymbolView::drawKeptSymbol(GtkSnapshot* snapshot) {
    if (!VeruWidgets::drawsWithCairo(*this)) return false;
    const GdkRGBA fg = VeruDrawing::gdk(color_.resolve(VeruAppearance::schemeOf(*this)));
    const int scaleFactor = get_scale_factor();
    // The image is painted on whole device pixels and holds the symbol at its place
    // between them: outlines drawn there, never an image resampled there.
    const double x = (get_width() - pointSize_) / 2, y = (get_height() - pointSize_) / 2;
    // Rounds the origin down to a device pixel and keeps the remainder for the drawing inside the
    // image. A 16 point symbol in a width of 21 has x = 2.5: at scale 1, left is 2, dx is 0.5 and
    // the image is ceil(16.5) = 17 pixels wide; at scale 2, left is 2.5, dx is 0 and the width is
    // 32.
    const double left = std::floor(x * scaleFactor) / scaleFactor, top = std::floor(y * scaleFactor) / scaleFactor;
    const double dx = x - left, dy = y - top;
    const int width = std::max(1, static_cast<int>(std::ceil((pointSize_ + dx) * scaleFactor)));
    const int height = std::max(1, static_cast<int>(std::ceil((pointSize_ + dy) * scaleFactor)));
    char* colour = gdk_rgba_to_string(&fg);
    // The image is already coloured and positioned, so the key carries the resolved colour and the
    // fractions dx and dy as well as name, size, scale and direction. A change of colour scheme
    // that changes the colour therefore leads to another entry.
    const std::string key = symbol_ + "@" + std::to_string(pointSize_) + "x" + std::to_string(scaleFactor) + "+" +
                            std::to_string(dx) + "," + std::to_string(dy) + "/" +
                            std::to_string(static_cast<int>(get_direction())) + "/" + colour;
    g_free(colour);
    const Image image = keptSymbol(key, [&]() -> Image {
        GtkSnapshot* drawing = gtk_snapshot_new();
        graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>(dx), static_cast<float>(dy));
        gtk_snapshot_translate(drawing, &offset);
        VeruSymbols::draw(*this, drawing, symbol_, pointSize_, fg);
        return Image(drawnImage(drawing, width, height, scaleFactor), cairo_surface_destroy);
    });
    if (!image) return true;
    // Turns the pixel counts back into points so that the node covers the whole image: 33 pixels
    // at scale 2 are 16.5 points.
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width) / scaleFactor,
                           static_cast<float>(height) / scaleFactor);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    cairo_set_source_surface(cr, image.get(), left, top);
    cairo_paint(cr);
    cairo_destroy(cr);
    return true;
}

// The old name must be saved before it is overwritten, and progress set to 0 before animating to
// 1. A further change during a fade drops the oldest symbol: going from A to B to C, the second
// fade runs from B to C. Reduced motion is read once here, so a policy change midway does not make
// the scale jump.
void VeruSymbolView::setSymbol(const std::string& symbol) {
    if (symbol == symbol_) return;
    previousSymbol_ = symbol_;
    symbol_ = symbol;
    reduceMotionAtReplace_ = VeruEnvironment::policy(*this).reduceMotion;
    replace_.jumpTo({0.0});
    animator_.animate(replace_, {1.0}, VeruEnvironment::animation(*this, MotionToken::quick),
                      [this](const auto&) { queue_draw(); });
    queue_draw();
}

void VeruSymbolView::setColor(const DynamicColor& color) {
    if (color == color_) return;
    color_ = color;
    queue_draw();
}

void VeruSymbolView::setGradient(std::optional<LinearGradient> gradient) {
    gradient_ = std::move(gradient);
    queue_draw();
}

// The measured size depends on the point size, so this needs a new layout where the colour and
// gradient setters need only a redraw.
void VeruSymbolView::setPointSize(double pointSize) {
    if (pointSize == pointSize_) return;
    pointSize_ = pointSize;
    queue_resize();
}

void VeruSymbolView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                   int& naturalBaseline) const {
    // The view asks for a square in either orientation, rounded up to whole points: 16.5 gives 17.
    // The -1 below means it has no baseline.
    minimum = natural = static_cast<int>(std::ceil(pointSize_));
    minimumBaseline = naturalBaseline = -1;
}

// Scales about the widget's centre: in a width of 20, a 16 point symbol at scale 0.6 is 9.6 wide
// and starts at 5.2. The opacity group is pushed and popped under the same condition, and nests
// inside the save and restore, because the snapshot's stack must balance.
void VeruSymbolView::drawSymbol(GtkSnapshot* snapshot, const std::string& symbol, double opacity, double scale) {
    if (opacity <= 0) return;
    const double size = pointSize_ * scale;
    const double x = (get_width() - size) / 2, y = (get_height() - size) / 2;
    if (gradient_) {
        if (opacity < 1) gtk_snapshot_push_opacity(snapshot, opacity);
        drawGradientSymbol(snapshot, symbol, x, y, size);
        if (opacity < 1) gtk_snapshot_pop(snapshot);
        return;
    }
    const GdkRGBA fg = VeruDrawing::gdk(color_.resolve(VeruAppearance::schemeOf(*this)));
    gtk_snapshot_save(snapshot);
    graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(snapshot, &origin);
    if (opacity < 1) gtk_snapshot_push_opacity(snapshot, opacity);
    VeruSymbols::draw(*this, snapshot, symbol, size, fg);
    if (opacity < 1) gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

// GTK 4.8 has no mask node: the symbol rendered to an image masks the gradient in a
// cairo node.
void VeruSymbolView::drawGradientSymbol(GtkSnapshot* snapshot, const std::string& symbol, double x, double y,
                                        double size) {
    const int scaleFactor = get_scale_factor();
    const int pixels = std::max(1, static_cast<int>(std::ceil(size * scaleFactor)));
    const std::string key = symbol + "@" + std::to_string(pixels) + "/" + std::to_string(static_cast<int>(get_direction()));
    // Spares a settled view the search in the shared cache. During a replacement the old and new
    // symbols take turns in this one slot, so maskFor is asked again.
    if (key != maskKey_) {
        maskKey_ = key;
        mask_ = maskFor(key, pixels, [&](GtkSnapshot* drawing) {
            // Black will do for every gradient, since cairo_mask uses only the alpha of the mask.
            VeruSymbols::draw(*this, drawing, symbol, pixels, GdkRGBA{0, 0, 0, 1});
        });
    }
    if (!mask_) return;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y), static_cast<float>(size),
                                                      static_cast<float>(size));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    // Work in the mask's pixels: both the mask and the gradient live there.
    cairo_translate(cr, x, y);
    // Undoes the rounding up of the pixel count: 9.6 points at scale 2 is 19.2, so 20 pixels, and
    // a factor of 0.48 brings those back to 9.6 points.
    cairo_scale(cr, size / pixels, size / pixels);
    cairo_pattern_t* mask = cairo_pattern_create_for_surface(mask_.get());
    const bool diagonal = gradient_->direction == LinearGradient::Direction::diagonal;
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, pixels, diagonal ? pixels : 0);
    for (size_t i = 0; i < gradient_->colors.size(); ++i) {
        const Rgba& c = gradient_->colors[i];
        cairo_pattern_add_color_stop_rgba(fill, gradient_->stopOffset(i), c.red, c.green, c.blue, c.alpha);
    }
    cairo_set_source(cr, fill);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_pattern_destroy(fill);
    cairo_destroy(cr);
}

void VeruSymbolView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Progress rests at 1, so a view whose symbol was never changed skips the fade. With an empty
    // previous symbol there is nothing to fade out, and the new one appears at once.
    const double p = replace_.valueAt(Animator::now())[0];
    const bool replacing = p < 1 && !previousSymbol_.empty();
    const double shrink = reduceMotionAtReplace_ ? 0 : 0.4;
    // At p = 0.5 with a shrink of 0.4, both symbols have opacity 0.5 and scale 0.8; the old one
    // ends at 0.6 while the new one grows from 0.6 to 1. The old one is drawn before the check for
    // an empty symbol, so clearing the symbol still fades it out.
    if (replacing) drawSymbol(snapshot->gobj(), previousSymbol_, 1 - p, 1 - shrink * p);
    if (symbol_.empty()) return;
    // Kept images exist only at full size and opacity in a plain colour, so a fade or a gradient
    // bypasses them.
    if (!replacing && !gradient_ && drawKeptSymbol(snapshot->gobj())) return;
    drawSymbol(snapshot->gobj(), symbol_, replacing ? std::clamp(p, 0.0, 1.0) : 1.0, replacing ? 1 - shrink * (1 - p) : 1.0);
}

}  // namespace quarn
