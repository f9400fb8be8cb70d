#pragma once

#include <gtkmm/widget.h>

namespace quarn {

// A widget of one child placed inside a padding: the base of the design system's
// small containers, which add their own drawing around the child.
class VeruBin : public Gtk::Widget {
public:
    VeruBin();
    ~VeruBin() override;

    void setChild(Gtk::Widget* child);
    Gtk::Widget* child() const { return const_cast<VeruBin*>(this)->get_first_child(); }
    void setPadding(double horizontal, double vertical) { setPadding(horizontal, vertical, horizontal, vertical); }
    void setPadding(double leading, double top, double trailing, double bottom);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

    // The child's area inside the padding, for subclasses that draw around it.
    Gtk::Allocation contentArea(int width, int height) const;

private:
    int leading_ = 0, top_ = 0, trailing_ = 0, bottom_ = 0;
};

}  // namespace quarn
