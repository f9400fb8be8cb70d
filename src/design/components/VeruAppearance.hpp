#pragma once

#include "design/ColorScheme.hpp"

#include <gtkmm/widget.h>
#include <sigc++/signal.h>

namespace quarn {

// Colour-scheme scopes. A scope is a widget whose subtree draws one colour scheme:
// a window follows the system; a private window or a dark start page is forced dark.
// Scopes nest and the innermost one wins, both for the generated style sheet (CSS
// classes) and for widgets that draw themselves (schemeOf).
class VeruAppearance {
public:
    // The scheme the desktop asks for (libadwaita's style manager when the
    // application uses it, else GTK's dark-theme preference or a dark theme name).
    static ColorScheme systemScheme();
    static sigc::signal<void(ColorScheme)>& signalSystemSchemeChanged();

    // Makes `widget` a scope that follows the system scheme.
    static void followSystem(Gtk::Widget& widget);
    // Makes `widget` a scope forced to `scheme`.
    static void force(Gtk::Widget& widget, ColorScheme scheme);
    // `widget` stops being a scope; it draws its surroundings' scheme again.
    static void clear(Gtk::Widget& widget);

    // The scheme `widget` draws in: that of its nearest scope (itself included), or
    // the system's outside every scope.
    static ColorScheme schemeOf(const Gtk::Widget& widget);

    // Redraws a subtree after its scheme changed.
    static void queueDrawSubtree(Gtk::Widget& widget);
};

}  // namespace quarn
