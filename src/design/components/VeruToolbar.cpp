/*
 * Hosts a row of controls either directly or inside a padded floating surface. Switching between
 * the two rebuilds the wrappers around the same row, so appended controls and density settings
 * carry over.
 */
#include "design/components/VeruToolbar.hpp"

#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruSurface.hpp"

namespace quarn {

VeruToolbar::VeruToolbar(Veru::Density density, bool floating, double radius)
    : Glib::ObjectBase("QuarnVeruToolbar"), density_(density), floating_(floating), radius_(radius) {
    row_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing(density));
    row_->set_valign(Gtk::Align::CENTER);
    // Kept across rebuilds, whichever parent holds it.
    g_object_ref_sink(row_->gobj());
    // Gives back the toolbar's own reference on destruction, and nulls the pointer so that it is
    // released only once.
    signal_destroy().connect([this] {
        if (row_) g_object_unref(row_->gobj());
        row_ = nullptr;
    });
    setDensity(density);
    rebuild();
}

void VeruToolbar::append(Gtk::Widget& control) {
    control.set_valign(Gtk::Align::CENTER);
    row_->append(control);
}

void VeruToolbar::setDensity(Veru::Density density) {
    density_ = density;
    row_->set_spacing(spacing(density));
    VeruEnvironment::setDensity(*row_, density);
}

void VeruToolbar::setFloating(bool floating) {
    if (floating == floating_) return;
    floating_ = floating;
    rebuild();
}

void VeruToolbar::setRadius(double radius) {
    radius_ = radius;
    // Without a surface the radius is just stored, and the next floating rebuild uses it.
    if (surface_) surface_->setRadius(radius);
}

void VeruToolbar::rebuild() {
    // A widget can have only one parent, so the row leaves its old holder before it is placed
    // again.
    if (row_->get_parent()) row_->unparent();
    setChild(nullptr);
    // Cleared so that setRadius() does not reach a surface that has been dropped.
    surface_ = nullptr;
    if (!floating_) {
        setChild(row_);
        return;
    }
    surface_ = Gtk::make_managed<VeruSurface>(VeruLevel::floating, radius_);
    auto* padded = Gtk::make_managed<VeruBin>();
    padded->setPadding(8, 6);
    padded->setChild(row_);
    surface_->setChild(padded);
    setChild(surface_);
}

}  // namespace quarn
