/*
 * Wraps one child and paints a field around it whose look depends on a single animated number, 0
 * at rest and 1 focused. Focus changes, from the controller or the owner, go through `setFocused`,
 * which starts the animation; each step queues a draw, and the snapshot reads the number at that
 * moment. Measuring and allocation pass straight to the child, so the shadows take no layout
 * space.
 */
#include "design/components/VeruField.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruWidgets.hpp"

namespace quarn {

VeruField::VeruField(Gtk::Widget& content, double radius, std::optional<DynamicColor> tint)
    : Glib::ObjectBase("QuarnVeruField"), content_(content), radius_(radius), tint_(std::move(tint)), animator_(*this) {
    content_.insert_at_end(*this);
    add_css_class("veru-field");
    focusController_ = Gtk::EventControllerFocus::create();
    // Watches the whole subtree, so focus moving between widgets inside the field changes nothing.
    focusController_->property_contains_focus().signal_changed().connect(
        [this] { setFocused(focusController_->contains_focus()); });
    add_controller(focusController_);
    VeruWidgets::unparentChildrenOnDestroy(*this);
}

VeruField::~VeruField() { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

void VeruField::setFocused(bool focused) {
    // A repeated state returns early, so it doesn't restart a running animation.
    if (focused == focused_) return;
    focused_ = focused;
    animator_.animate(focus_, {focused ? 1.0 : 0.0}, VeruEnvironment::animation(*this, MotionToken::standard),
                      [this](const auto&) { queue_draw(); });
    queue_draw();
}

double VeruField::focusProgress() const { return focus_.valueAt(Animator::now())[0]; }

void VeruField::setTint(std::optional<DynamicColor> tint) {
    tint_ = std::move(tint);
    queue_draw();
}

void VeruField::setRadius(double radius) {
    radius_ = radius;
    queue_draw();
}

void VeruField::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                              int& minimumBaseline, int& naturalBaseline) const {
    content_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void VeruField::size_allocate_vfunc(int width, int height, int baseline) {
    content_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void VeruField::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    // `p` is used raw, so a curve that overshoots carries the shadow past its end values; `q` is
    // held to 0…1 for opacities. At 0.5 the shadow has opacity 0.07, offset 3.5 and blur 9.5, with
    // both borders at half strength.
    const double p = focus_.valueAt(Animator::now())[0];
    const double q = std::clamp(p, 0.0, 1.0);
    const ColorScheme scheme = VeruAppearance::schemeOf(*this);
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    const float r = static_cast<float>(radius_);
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, w, h);
    auto lerp = [p](double a, double b) { return a + (b - a) * p; };

    // At rest (focused or not) the shadows come from kept pieces: a window-wide frame
    // would blur them again otherwise. The shades on the way between are drawn directly.
    const bool settled = p == 0 || p == 1;
    const bool software = VeruWidgets::drawsWithCairo(*this);
    auto shadow = [&](const Rgba& color, float dy, float blur) {
        if (settled) VeruDrawing::cachedOutsetShadow(s, rect, r, color, 0, dy, blur, get_scale_factor(), software);
        else VeruDrawing::outsetShadow(s, rect, r, color, 0, dy, blur);
    };
    // Below 0, `p` could make the opacity or blur negative: at -1 the opacity would be 0.04 - 0.06
    // = -0.02, hence the floors.
    shadow(Rgba::white(0, std::max(0.0, lerp(0.04, 0.10))), static_cast<float>(lerp(2, 5)),
           static_cast<float>(std::max(0.0, lerp(5, 14))));
    if (q > 0) shadow(Veru::violet.opacity(0.22 * q), 0, static_cast<float>(12 * q));
    VeruDrawing::fill(s, rect, r, Veru::controlFill.resolve(scheme));
    snapshot_child(content_, snapshot);
    const Rgba border = (tint_ ? *tint_ : Veru::hairline).resolve(scheme);
    const Rgba borderStops[] = {border};
    // Drawn after the child, so the border and the ring stay on top of it.
    VeruDrawing::strokeInside(s, rect, r, 1, borderStops, VeruDrawing::Axis::horizontal, 1 - q);
    VeruDrawing::strokeInside(s, rect, r, 1.5f, Veru::horizontalGradient(), q);
}

}  // namespace quarn
