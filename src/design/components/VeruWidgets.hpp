#pragma once

#include <gtkmm/widget.h>

// Helpers for the design system's own containers.
namespace quarn::VeruWidgets {

// gtkmm deletes a managed widget only when its GObject is finalized, after GTK has
// complained about children still attached; a container therefore unparents its
// children when it is disposed ("destroy"), and again in its destructor for the
// unmanaged case. Both work on the C objects only.
void unparentChildrenOnDestroy(Gtk::Widget& container);
void unparentChildren(GtkWidget* container);

}  // namespace quarn::VeruWidgets
