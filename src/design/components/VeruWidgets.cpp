/*
 * Small operations on GTK widgets, done on the C objects where gtkmm's own state may no longer
 * hold: detaching children or popovers, setting a tooltip and asking which renderer a window uses.
 * The functions share no state.
 */
#include "design/components/VeruWidgets.hpp"

#include <gtk/gtk.h>

namespace quarn::VeruWidgets {

void unparentChildren(GtkWidget* container) {
    // A null pointer fails this test too, so a widget whose C object is gone is left alone.
    if (!GTK_IS_WIDGET(container)) return;
    while (GtkWidget* child = gtk_widget_get_first_child(container)) gtk_widget_unparent(child);
}

void unparentPopovers(Gtk::Widget& owner) {
    GtkWidget* self = owner.gobj();
    if (!GTK_IS_WIDGET(self)) return;
    for (GtkWidget* child = gtk_widget_get_first_child(self); child;) {
        // The next sibling is read first, because unparenting takes the child out of the list.
        GtkWidget* next = gtk_widget_get_next_sibling(child);
        if (GTK_IS_POPOVER(child)) gtk_widget_unparent(child);
        child = next;
    }
}

void unparentChildrenOnDestroy(Gtk::Widget& container) {
    g_signal_connect(container.gobj(), "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) { unparentChildren(widget); }),
                     nullptr);
}

void setTooltip(Gtk::Widget& widget, const std::string& text) {
    if (widget.get_mapped() || !widget.get_visible()) {
        widget.set_tooltip_text(text);
        return;
    }
    // Not on screen yet: hidden for the moment, so GTK does not ask the display
    // server where the pointer is.
    widget.set_visible(false);
    widget.set_tooltip_text(text);
    widget.set_visible(true);
}

bool drawsWithCairo(Gtk::Widget& widget) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    return native && GSK_IS_CAIRO_RENDERER(gtk_native_get_renderer(native));
}

}  // namespace quarn::VeruWidgets
