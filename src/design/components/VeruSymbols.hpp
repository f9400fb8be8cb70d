#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string_view>

namespace quarn {

// Looks symbol names up in the catalogue and the display's icon theme.
class VeruSymbols {
public:
    // The icon for `symbol` at `pixelSize` for `widget`'s display and scale; an
    // unknown symbol, or a mapped icon the theme lacks, gives the generic icon.
    // Returns a new reference.
    static GtkIconPaintable* lookup(const Gtk::Widget& widget, std::string_view symbol, int pixelSize);
    // Whether the display's icon theme has the icon (used to check the catalogue).
    static bool themeHasIcon(std::string_view iconName);
};

}  // namespace quarn
