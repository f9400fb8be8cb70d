#pragma once

#include "design/ColorScheme.hpp"

#include <gtkmm/widget.h>

namespace quarn {

// The gallery pages of the design components built on the foundation (see
// VeruGallery): each returns one column drawn in one colour scheme.
class VeruComponentGallery {
public:
    static Gtk::Widget& componentsColumn(ColorScheme scheme);
    static Gtk::Widget& contentColumn(ColorScheme scheme);
};

}  // namespace quarn
