#pragma once

#include "design/components/VeruBin.hpp"


namespace quarn {

// A list row that highlights under the pointer and when selected: its content spans
// the width, on a rounded rectangle filled with the selection fill (and a faint
// shadow) when selected, else the hover fill while hovered. Selection wins; the whole
// row reacts to the pointer.
class HoverRow : public VeruBin {
public:
    HoverRow(bool isSelected, double radius, Gtk::Widget& content);

    void setSelected(bool isSelected);
    bool isSelected() const { return selected_; }
    // Under the pointer, or told so.
    bool isHovering() const;
    void setHovering(bool hovering);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_state_flags_changed(Gtk::StateFlags previous) override;

private:
    bool selected_;
    double radius_;
    bool hovering_ = false;
};

}  // namespace quarn
