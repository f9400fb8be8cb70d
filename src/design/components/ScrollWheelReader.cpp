/*
 * Wraps one child and takes the scroll events over it. The controller's signal is turned into a
 * unit and a Ctrl flag, deliver() scales the deltas and calls the handler, and the event stops
 * there. Layout is transparent: the child's measurements are passed on and it gets the whole area.
 */
#include "design/components/ScrollWheelReader.hpp"

#include "design/components/VeruWidgets.hpp"

#include <gtk/gtk.h>

namespace quarn {

ScrollWheelReader::ScrollWheelReader(Handler handler) : Glib::ObjectBase("QuarnScrollWheelReader"), handler_(std::move(handler)) {
    scroll_ = Gtk::EventControllerScroll::create();
    scroll_->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    // Capture phase: the reader sees the wheel before anything inside it.
    scroll_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    scroll_->signal_scroll().connect(
        [this](double dx, double dy) {
            // Unit and modifiers belong to the event being handled, so both are read inside the
            // callback.
            const bool precise =
                gtk_event_controller_scroll_get_unit(scroll_->gobj()) == GDK_SCROLL_UNIT_SURFACE;
            const bool command = (scroll_->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                                 Gdk::ModifierType::CONTROL_MASK;
            return deliver(dx, dy, precise, command);
        },
        true);
    add_controller(scroll_);
    set_hexpand(true);
    set_vexpand(true);
    VeruWidgets::unparentChildrenOnDestroy(*this);
}

ScrollWheelReader::~ScrollWheelReader() { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

void ScrollWheelReader::setChild(Gtk::Widget* child) {
    VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
    if (child) child->insert_at_end(*this);
    queue_resize();
}

ScrollWheelReader::Delta ScrollWheelReader::scaled(double dx, double dy, bool precise) {
    const double factor = precise ? 1 : 8;
    // GTK counts a scroll down as positive: content moves up.
    return {-dx * factor, -dy * factor};
}

bool ScrollWheelReader::deliver(double dx, double dy, bool precise, bool command) {
    if (handler_) {
        const Delta d = scaled(dx, dy, precise);
        handler_(d.dx, d.dy, command);
    }
    // Consumed even with an empty handler, so clearing the handler does not let scrolling through
    // to the child.
    return true;
}

void ScrollWheelReader::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                      int& minimumBaseline, int& naturalBaseline) const {
    // Without a child the reader asks for no space and reports no baseline (-1).
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (const Gtk::Widget* child = get_first_child()) child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void ScrollWheelReader::size_allocate_vfunc(int width, int height, int baseline) {
    if (Gtk::Widget* child = get_first_child()) child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

}  // namespace quarn
