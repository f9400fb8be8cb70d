/*
 * Builds a theme picker's cell: a button holding a clipped, still background and a title below it.
 * The widget tree owns the parts, and the cell keeps plain pointers to them. setSelected() is the
 * single path for selection: it starts the outline's animation in the preview, restyles the title
 * and updates what assistive tools read, and the constructor ends by calling it. The preview draws
 * the background first and the outline over it, blending between two strokes by one animated mark.
 */
#include "design/components/AmbientThemeSwatch.hpp"
#include "design/components/VeruWidgets.hpp"

#include "design/AnimationTransaction.hpp"
#include "design/Veru.hpp"
#include "design/components/AmbientBackground.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruText.hpp"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace quarn {

namespace {

// Shared by the clip and both outlines, which must follow the same curve.
constexpr float kRadius = 10;
constexpr int kSpacing = 6;

}  // namespace

// The preview: the background clipped to a rounded rectangle, outlined with
// the hairline, and with the gradient mark faded in over it when selected.
class AmbientThemeSwatch::Preview : public Gtk::Widget {
public:
    Preview(AmbientBackground& background, bool selected)
        : Glib::ObjectBase("QuarnAmbientSwatchPreview"), animator_(*this) {
        // The mark starts at its final value, so a new cell shows its state without animating.
        mark_.jumpTo({selected ? 1.0 : 0.0});
        background.set_parent(*this);
        // A parent destroying this preview finalizes it before the C++ destructor runs.
        VeruWidgets::unparentChildrenOnDestroy(*this);
        set_overflow(Gtk::Overflow::HIDDEN);
        set_halign(Gtk::Align::CENTER);
    }
    // GTK expects children to be gone before their parent is finalized; a preview deleted from C++
    // can get here with its child still attached.
    ~Preview() override { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

    void setSelected(bool selected) {
        animator_.animate(mark_, {selected ? 1.0 : 0.0}, AnimationTransaction::currentAnimation(),
                          [this](const auto&) { queue_draw(); });
        queue_draw();
    }
    // Read for the current time, not the last frame, and not clamped: a spring may carry it
    // outside 0 … 1.
    double mark() const { return mark_.valueAt(Animator::now())[0]; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? kPreviewWidth : kPreviewHeight;
        minimumBaseline = naturalBaseline = -1;
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        if (Gtk::Widget* child = get_first_child()) child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* s = snapshot->gobj();
        const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        const GskRoundedRect shape = VeruDrawing::rounded(rect, kRadius);
        // The clip covers the child only. The outlines come after the pop, so its edge does not
        // cut into them.
        gtk_snapshot_push_rounded_clip(s, &shape);
        if (Gtk::Widget* child = get_first_child()) snapshot_child(*child, snapshot);
        gtk_snapshot_pop(s);
        // The outline follows the preview's own scheme (forced on this widget).
        const ColorScheme scheme = VeruAppearance::schemeOf(*this);
        const double mark = std::clamp(this->mark(), 0.0, 1.0);
        const Rgba hairline = Veru::hairline.resolve(scheme);
        // The two outlines cross-fade: a mark of 0.25 draws the hairline at 0.75 and the gradient
        // at 0.25; at 0 or 1 only one is drawn.
        if (mark < 1) VeruDrawing::strokeInside(s, rect, kRadius, 1, std::span(&hairline, 1),
                                                VeruDrawing::Axis::horizontal, 1 - mark);
        if (mark > 0) VeruDrawing::strokeInside(s, rect, kRadius, 2, Veru::horizontalGradient(), mark);
    }

private:
    AnimatedValue<1> mark_{{0.0}};
    Animator animator_;
};

AmbientThemeSwatch::AmbientThemeSwatch(AmbientTheme theme, bool isSelected) : theme_(theme), selected_(isSelected) {
    add_css_class("quarn-ambient-swatch");
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kSpacing);
    stack->set_halign(Gtk::Align::CENTER);

    // `false`: a preview shows the ordinary look, not the private one.
    background_ = Gtk::make_managed<AmbientBackground>(theme, false);
    preview_ = Gtk::make_managed<Preview>(*background_, isSelected);
    // Always still, and always in the theme's own look.
    VeruEnvironment::overridePolicy(*preview_, MotionPolicy{.reduceMotion = true});
    // Forced on the preview alone, so the title below is not tied to the theme's scheme.
    VeruAppearance::force(*preview_, isDark(theme) ? ColorScheme::dark : ColorScheme::light);
    stack->append(*preview_);

    title_ = &VeruText::label(title(theme), {.size = VeruText::captionSize});
    title_->set_halign(Gtk::Align::CENTER);
    stack->append(*title_);
    // The button speaks for the whole cell.
    gtk_accessible_update_state(GTK_ACCESSIBLE(preview_->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(title_->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);

    set_child(*stack);
    VeruPressStyle{.scale = 0.95, .haptic = std::nullopt}.apply(*this);
    set_tooltip_text(subtitle(theme));
    // Needed although the preview has its mark already: the title's style and the accessible label
    // and state are set only there.
    setSelected(isSelected);
}

std::string AmbientThemeSwatch::accessibleLabel() const { return title(theme_) + ", " + subtitle(theme_); }

double AmbientThemeSwatch::markProgress() const { return preview_->mark(); }

void AmbientThemeSwatch::setSelected(bool isSelected) {
    // Stored first, as updateAccessibility() reads it.
    selected_ = isSelected;
    preview_->setSelected(isSelected);
    VeruText::setStyle(*title_, isSelected ? VeruText::Style::primary : VeruText::Style::secondary);
    updateAccessibility();
}

void AmbientThemeSwatch::updateAccessibility() {
    // Kept in a local so that the text behind c_str() lives through the call.
    const std::string label = accessibleLabel();
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected_ ? TRUE : FALSE, -1);
}

}  // namespace quarn
