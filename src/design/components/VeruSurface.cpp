/*
 * Paints a rounded material panel behind a single child, which receives the whole allocation. The
 * setters store state and queue a redraw; glow and press run through one animator whose steps also
 * queue redraws. The snapshot reads both animated values at the current time and paints from back
 * to front: shadows, body, pointer light, child, then rim and glowing edge. Layout depends on the
 * child alone, so none of these effects changes the size.
 */
#include "design/components/VeruSurface.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruWidgets.hpp"

namespace quarn {

VeruSurface::VeruSurface(VeruLevel level, double radius, std::optional<DynamicColor> tint, bool isInteractive,
                         bool isLuminous)
    : Glib::ObjectBase("QuarnVeruSurface"), level_(level), radius_(radius), tint_(std::move(tint)), animator_(*this) {
    luminous_ = isLuminous;
    // Jumps to the end value so a surface created luminous does not fade in.
    luminousProgress_.jumpTo({isLuminous ? 1.0 : 0.0});
    setInteractive(isInteractive);
    VeruWidgets::unparentChildrenOnDestroy(*this);
}

VeruSurface::~VeruSurface() { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

// Whatever was there is unparented first, keeping at most one child, which measuring and drawing
// rely on. Null leaves the surface empty. Unparenting drops the surface's reference, so a caller
// who wants the old child back must hold its own.
void VeruSurface::setChild(Gtk::Widget* child) {
    if (child == get_first_child()) return;
    VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
    if (child) child->insert_at_end(*this);
    queue_resize();
}

void VeruSurface::setLevel(VeruLevel level) {
    level_ = level;
    queue_draw();
}

void VeruSurface::setRadius(double radius) {
    radius_ = radius;
    queue_draw();
}

void VeruSurface::setTint(std::optional<DynamicColor> tint) {
    tint_ = std::move(tint);
    queue_draw();
}

void VeruSurface::setClipsContent(bool clips) {
    clips_ = clips;
    queue_draw();
}

// Scales nothing by itself: it only tells the snapshot which way of drawing the shadow and rim
// suits the size the owner draws at.
void VeruSurface::setDrawnScale(double scale) {
    if (scale == drawnScale_) return;
    drawnScale_ = scale;
    queue_draw();
}

// Pointer tracking exists only while interactive. Switching it off also forgets the last position,
// so no highlight is left behind or reappears when it is switched on again.
void VeruSurface::setInteractive(bool isInteractive) {
    if (isInteractive == interactive_) return;
    interactive_ = isInteractive;
    if (!interactive_) {
        if (motion_) remove_controller(motion_);
        motion_.reset();
        pointer_.reset();
        queue_draw();
        return;
    }
    motion_ = Gtk::EventControllerMotion::create();
    auto track = [this](double x, double y) {
        pointer_ = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        queue_draw();
    };
    motion_->signal_enter().connect(track);
    motion_->signal_motion().connect(track);
    motion_->signal_leave().connect([this] {
        pointer_.reset();  // the highlight goes at once
        queue_draw();
    });
    add_controller(motion_);
}

void VeruSurface::setLuminous(bool isLuminous, bool animated) {
    if (!animated) {
        // A fade still running would overwrite the jump on its next step, so it is cancelled
        // first. This path does not return early on an equal flag, because luminous_ already holds
        // the target while the fade is on its way.
        animator_.cancel(&luminousProgress_);
        luminousProgress_.jumpTo({isLuminous ? 1.0 : 0.0});
        luminous_ = isLuminous;
        queue_draw();
        return;
    }
    if (isLuminous == luminous_) return;
    luminous_ = isLuminous;
    animator_.animate(luminousProgress_, {isLuminous ? 1.0 : 0.0}, VeruEnvironment::animation(*this, MotionToken::quick),
                      [this](const auto&) { queue_draw(); });
    queue_draw();
}

void VeruSurface::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    // Under reduced motion the target stays 1.0, so pressing shows no shrink. The scale affects
    // drawing only and needs no new layout.
    animator_.animate(pressScale_, {pressed && !policy.reduceMotion ? 0.985 : 1.0},
                      policy.resolve(MotionToken::interactive), [this](const auto&) { queue_draw(); });
}

void VeruSurface::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                int& minimumBaseline, int& naturalBaseline) const {
    // Without a child the surface asks for no space and reports no baseline (-1).
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (const Gtk::Widget* child = get_first_child()) child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void VeruSurface::size_allocate_vfunc(int width, int height, int baseline) {
    if (Gtk::Widget* child = get_first_child()) child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void VeruSurface::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const double now = Animator::now();
    // Kept within 0 to 1 because it feeds opacities below, and an animated value may overshoot its
    // target.
    const double glow = std::clamp(luminousProgress_.valueAt(now)[0], 0.0, 1.0);
    const float scale = static_cast<float>(pressScale_.valueAt(now)[0]);
    const ColorScheme scheme = VeruAppearance::schemeOf(*this);
    const VeruLevelStyle style = VeruLevelStyle::of(level_);
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    const float r = static_cast<float>(radius_);
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, w, h);

    gtk_snapshot_save(s);
    if (scale != 1) {
        // Moves the origin to the centre, scales, then moves back, so the surface shrinks evenly.
        // At width 200 and scale 0.985, the left edge lands at 100 - 98.5 = 1.5.
        graphene_point_t centre = GRAPHENE_POINT_INIT(w / 2, h / 2), back = GRAPHENE_POINT_INIT(-w / 2, -h / 2);
        gtk_snapshot_translate(s, &centre);
        gtk_snapshot_scale(s, scale, scale);
        gtk_snapshot_translate(s, &back);
    }
    // Glow deepens the level's shadow and adds a violet one: at 0.5 that is 0.02 more opacity here
    // and 0.14 for the violet.
    const double shadowOpacity = style.shadowOpacity + 0.04 * glow;
    // The resting looks come from kept pieces; the passing shades of a glow on its way are drawn directly.
    const bool settled = glow == 0 || glow == 1;
    const bool software = VeruWidgets::drawsWithCairo(*this);
    // Picks one of three ways to draw a shadow. A glow in between changes with each frame, so
    // caching its shades would be wasted. At half scale or less the image is made for the final
    // pixels: scale factor 2 at a drawn scale of 0.5 gives 1.
    auto shadow = [&](const Rgba& color, float dy, float blur) {
        if (!settled) VeruDrawing::outsetShadow(s, rect, r, color, 0, dy, blur);
        // Rendering a new image costs more than shrinking the pieces while it is near full size.
        else if (drawnScale_ <= 0.5)
            VeruDrawing::cachedOutsetShadowAt(s, rect, r, color, 0, dy, blur, get_scale_factor() * drawnScale_);
        else VeruDrawing::cachedOutsetShadow(s, rect, r, color, 0, dy, blur, get_scale_factor(), software);
    };
    shadow(Rgba::white(0, shadowOpacity), static_cast<float>(style.shadowY), static_cast<float>(style.shadowRadius));
    if (glow > 0) shadow(Veru::violet.opacity(0.28 * glow), 0, 14);

    // The material and its tints as one fill of their stacked colours: each rounded
    // fill costs a software renderer a clipped pass over the whole surface.
    Rgba body = style.material.resolve(scheme).over(Veru::materialTint.resolve(scheme).opacity(style.tintOpacity));
    if (tint_) body = body.over(tint_->resolve(scheme).opacity(0.10));
    VeruDrawing::fill(s, rect, r, body);
    if (interactive_ && pointer_) VeruDrawing::radialLight(s, rect, r, *pointer_, 150, Rgba::white(1, 0.11));

    if (Gtk::Widget* child = get_first_child()) {
        // The clip covers only the child, since the shadows must reach outside the shape. The push
        // and pop must stay paired under the same condition.
        if (clips_) {
            const GskRoundedRect clip = VeruDrawing::rounded(rect, r);
            gtk_snapshot_push_rounded_clip(s, &clip);
        }
        snapshot_child(*child, snapshot);
        if (clips_) gtk_snapshot_pop(s);
    }

    const Rgba rim[] = {Veru::selectionEdgeTop.resolve(scheme), Veru::selectionEdgeBottom.resolve(scheme)};
    // A settled look at full size keeps its corners; a passing glow or a zoomed surface draws them afresh.
    const int rimScale = software && drawnScale_ == 1 ? get_scale_factor() : 0;
    // Drawn after the child so that content reaching the edge does not hide the rim.
    VeruDrawing::strokeInside(s, rect, r, 1, rim, VeruDrawing::Axis::vertical, style.rimOpacity, rimScale);
    if (glow > 0) VeruDrawing::strokeInside(s, rect, r, 1.5f, Veru::horizontalGradient(), glow, settled ? rimScale : 0);
    gtk_snapshot_restore(s);
}

// The surface is managed, so the caller has to put it into a parent, which then owns it.
VeruSurface& veruSurface(Gtk::Widget& content, VeruLevel level, double radius, std::optional<DynamicColor> tint,
                         bool isInteractive, bool isLuminous) {
    auto* surface = Gtk::make_managed<VeruSurface>(level, radius, std::move(tint), isInteractive, isLuminous);
    surface->setChild(&content);
    return *surface;
}

}  // namespace quarn
