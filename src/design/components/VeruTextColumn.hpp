#pragma once

#include <gtkmm/widget.h>

namespace quarn {

// Lines of text stacked top to bottom, as a vertical box stacks them. A box
// asked its width for a height (as a row asks it, or a centring parent)
// searches the widths at which its wrapping children fit that height, laying
// their text out at each; this column answers with its children's widths for no
// height, so text is laid out only at the width the column is given. For
// children whose width is taken from their text, not from a height offered:
// text blocks, labels, symbols.
class VeruTextColumn : public Gtk::Widget {
public:
    explicit VeruTextColumn(int spacing = 0);
    ~VeruTextColumn() override;

    void append(Gtk::Widget& child);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int spacing_;
};

}  // namespace quarn
