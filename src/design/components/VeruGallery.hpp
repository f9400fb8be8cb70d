#pragma once

#include <gtkmm/box.h>

namespace quarn {

// Every design-system component of the foundation, side by side in a light and a
// dark scope: tokens, gradients and palette, motion timings, surfaces of each level,
// fields, a floating panel, press-styled and icon buttons in each state, the symbol
// catalogue, a transition slot and the viewport grid. Used by quarn_design_gallery.
class VeruGallery : public Gtk::Box {
public:
    VeruGallery();
};

}  // namespace quarn
