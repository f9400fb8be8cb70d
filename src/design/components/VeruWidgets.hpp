#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string>

// Helpers for the design system's own containers.
namespace quarn::VeruWidgets {

// gtkmm deletes a managed widget only when its GObject is finalized, after GTK has
// complained about children still attached; a container therefore unparents its
// children when it is disposed ("destroy"), and again in its destructor for the
// unmanaged case. Both work on the C objects only.
void unparentChildrenOnDestroy(Gtk::Widget& container);
void unparentChildren(GtkWidget* container);

// For a widget's destructor: unparents the popovers attached to it. When GTK
// destroyed the widget first, its dispose has already dropped (and freed) them,
// so the C++ pointers the owner kept must not be used; this looks only at the
// C object, and does nothing once gtkmm has let go of it.
void unparentPopovers(Gtk::Widget& owner);

// Sets the widget's tooltip text. Setting one on a visible widget asks the display
// server where the pointer is, a round trip for every widget: far too slow for rows
// made by the dozen, so a widget not on screen yet gets it without that question.
void setTooltip(Gtk::Widget& widget, const std::string& text);

// Whether the window `widget` is in draws with GTK's cairo renderer (in software).
bool drawsWithCairo(Gtk::Widget& widget);

}  // namespace quarn::VeruWidgets
