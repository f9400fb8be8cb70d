/*
 * Draws a text button by hand: a face inside the button paints shadow, fill, edge and title, while
 * the button tracks whether the pointer is over it. A motion controller sets that flag and asks
 * the face to redraw, and the face reads the flag as it paints. Clicks go to the action passed in.
 */
#include "views/window/BorderedButton.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruBin.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruWidgets.hpp"
#include "design/components/VeruTextBlock.hpp"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/snapshot.h>

namespace quarn {

namespace {
constexpr float kRadius = 6;
}

class BorderedButton::Face : public VeruBin {
public:
    explicit Face(BorderedButton& button) : Glib::ObjectBase("QuarnBorderedButtonFace"), button_(button) {}

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* s = snapshot->gobj();
        const graphene_rect_t rect =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        const ColorScheme scheme = VeruAppearance::schemeOf(*this);
        // Painted back to front: the edge must follow the fills, and the child comes last.
        VeruDrawing::outsetShadow(s, rect, kRadius, Rgba::white(0, 0.06), 0, 0.5f, 1);
        VeruDrawing::fill(s, rect, kRadius, Veru::controlFill.resolve(scheme));
        // hovering_ tells only where the pointer is, so a disabled button is ruled out here.
        if (button_.hovering_ && button_.is_sensitive()) VeruDrawing::fill(s, rect, kRadius, Veru::hoverFill.resolve(scheme));
        const Rgba edge[] = {Veru::hairline.resolve(scheme)};
        VeruDrawing::strokeInside(s, rect, kRadius, 1, edge, VeruDrawing::Axis::vertical, 1.4,
                                  VeruWidgets::drawsWithCairo(*this) ? get_scale_factor() : 0);
        // This override replaces the default drawing, so the child appears only if it is
        // snapshotted here.
        if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
    }

private:
    BorderedButton& button_;
};

BorderedButton::BorderedButton(const std::string& title, std::function<void()> action)
    : Glib::ObjectBase("QuarnBorderedButton") {
    // The title is drawn text, as VeruProminentButton's is.
    auto* text = Gtk::make_managed<VeruTextBlock>(title, VeruText::Font{.size = VeruText::bodySize},
                                                  VeruText::Style::primary, 1);
    text->showWhole();
    // The title is not a GTK label, so assistive technology gets the button's name from here; -1
    // ends the argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    auto* face = Gtk::make_managed<Face>(*this);
    face->setPadding(11, 4);
    face->setChild(text);
    set_child(*face);
    VeruPressStyle{0.97, std::nullopt}.apply(*this);
    set_valign(Gtk::Align::CENTER);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this, face](double, double) {
        hovering_ = true;
        // GTK does not watch hovering_, so the change shows only after a redraw.
        face->queue_draw();
    });
    motion->signal_leave().connect([this, face] {
        hovering_ = false;
        face->queue_draw();
    });
    add_controller(motion);
    signal_clicked().connect([action = std::move(action)] {
        // Calling an empty std::function throws, so without an action a click does nothing.
        if (action) action();
    });
}

}  // namespace quarn
