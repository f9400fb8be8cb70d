#pragma once

#include "design/VectorImage.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string_view>

namespace quarn {

// Draws symbols by name. Our own symbols (icon names beginning "quarn-") are drawn
// as vector outlines read from their SVG files in the design resources; the icon
// theme's come from its bitmaps. Neither decodes an SVG at run time.
class VeruSymbols {
public:
    // Draws `symbol` into the square (0, 0)-(size, size) of `snapshot` in `color`, for
    // `widget`'s display, scale and direction. An unknown symbol, or a mapped icon
    // the theme lacks, draws the generic symbol.
    static void draw(const Gtk::Widget& widget, GtkSnapshot* snapshot, std::string_view symbol, double size,
                     const GdkRGBA& color);
    // Our own drawing for an icon name, read once and kept; none for a theme icon's
    // name, or for a file that cannot be read (reported once).
    static const VectorImage* ownDrawing(std::string_view iconName);
    // The size the theme is asked for to draw at `pixels`: the smallest size it has
    // bitmaps for at or above it (scaled down when drawn), the largest beyond them.
    // At other sizes a theme serves its scalable SVG.
    static int themeLookupSize(int pixels);
    // Whether the display's icon theme has the icon (used to check the catalogue).
    static bool themeHasIcon(std::string_view iconName);
};

}  // namespace quarn
