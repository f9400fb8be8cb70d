#pragma once

#include <gtkmm/box.h>

namespace quarn {

// Every design-system component, side by side in a light and a dark scope, on three
// pages. Used by quarn_design_gallery.
//   foundation  tokens, gradients and palette, motion timings, surfaces of each level,
//               fields, a floating panel, press-styled and icon buttons in each state,
//               the symbol catalogue, a transition slot and the viewport grid;
//   components  toolbars, sidebar, section headers and hover rows, tabs, search
//               fields, progress, toasts, chips, glyphs, favicons, site icons and
//               skeletons, staggered appearance;
//   content     the command palette, empty states and state views, the reader view.
class VeruGallery : public Gtk::Box {
public:
    enum class Page { foundation, components, content };

    explicit VeruGallery(Page page = Page::foundation);
};

}  // namespace quarn
