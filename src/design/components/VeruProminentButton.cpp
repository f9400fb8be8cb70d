/*
 * Builds a button whose whole look is drawn by its child, the face: shadow, accent fill, rim and
 * title. Pointer events set a flag on the button and redraw the face, which reads that flag and
 * the button's sensitivity each time it draws. The press style then wraps the face, so shrinking
 * and dimming apply to the plate and the title together.
 */
#include "design/components/VeruProminentButton.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruBin.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruWidgets.hpp"
#include "design/components/VeruTextBlock.hpp"

#include <gtkmm/eventcontrollermotion.h>

namespace quarn {

// Being a nested class, it can read the button's private hover flag directly and keeps no copy
// that could fall out of step.
class VeruProminentButton::Face : public VeruBin {
public:
    Face(VeruProminentButton& button, double radius)
        : Glib::ObjectBase("QuarnVeruProminentButtonFace"), button_(button), radius_(radius) {}

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        const ColorScheme scheme = VeruAppearance::schemeOf(*this);
        Rgba fill = Veru::accent.resolve(scheme);
        // Insensitivity is tested first, so a disabled button under the pointer fades and does not
        // brighten.
        if (!button_.is_sensitive()) fill = fill.opacity(0.45);
        else if (button_.hovering_) fill = fill.mix(Rgba::white(1), 0.08);
        VeruDrawing::outsetShadow(snapshot->gobj(), rect, static_cast<float>(radius_), Rgba::white(0, 0.12), 0, 1, 2);
        // The order is the stacking: shadow, fill, rim and, last, the title.
        VeruDrawing::fill(snapshot->gobj(), rect, static_cast<float>(radius_), fill);
        const Rgba rim[] = {Rgba::white(1, 0.22), Rgba::white(1, 0.0)};
        VeruDrawing::strokeInside(snapshot->gobj(), rect, static_cast<float>(radius_), 1, rim, VeruDrawing::Axis::vertical, 1,
                                  VeruWidgets::drawsWithCairo(*this) ? get_scale_factor() : 0);
        if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
    }

private:
    VeruProminentButton& button_;
    double radius_;
};

VeruProminentButton::VeruProminentButton(const std::string& title, Size size, std::function<void()> action)
    : Glib::ObjectBase("QuarnVeruProminentButton") {
    const bool large = size == Size::large;
    // The title is drawn text: a label's measuring is most of what a button costs,
    // and screens of banners open with many of them.
    auto* text = Gtk::make_managed<VeruTextBlock>(
        title, VeruText::Font{.size = large ? 15.0 : 13.0, .weight = VeruText::medium}, VeruText::Style::primary, 1);
    text->showWhole();
    text->setFixedColor(Rgba::white(1));
    // The title is drawn and not a Gtk::Label, so the button is given its accessible name by hand.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    auto* face = Gtk::make_managed<Face>(*this, large ? 8 : 6);
    face->setPadding(large ? 16 : 11, large ? 7 : 4);
    face->setChild(text);
    set_child(*face);
    // This has to follow set_child: apply takes the button's current child as the pressed label
    // and would wrap an empty label if there were none.
    VeruPressStyle{0.97, std::nullopt}.apply(*this);
    set_halign(Gtk::Align::CENTER);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this, face](double, double) {
        hovering_ = true;
        face->queue_draw();
    });
    motion->signal_leave().connect([this, face] {
        hovering_ = false;
        face->queue_draw();
    });
    add_controller(motion);
    signal_clicked().connect([action = std::move(action)] {
        // Calling an empty std::function throws, so a button without an action ignores the click.
        if (action) action();
    });
}

}  // namespace quarn
