#pragma once

#include <gtkmm/box.h>

namespace quarn {

// A box whose width never depends on the height it is asked about. GTK asks a
// widget that does not fill its place (valign START) for its width at the
// height it is given, while allocating it; a wrapped label inside answers that
// with a search of widths, a text layout for each step, and the answer is
// thrown away when the box fills its width, as result cards do. The box's
// layout manager does the measuring, so the rule sits there.
class WidthFirstBox : public Gtk::Box {
public:
    explicit WidthFirstBox(Gtk::Orientation orientation, int spacing = 0);
};

}  // namespace quarn
