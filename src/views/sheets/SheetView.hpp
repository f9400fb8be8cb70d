#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

namespace quarn {

// The column every window sheet is laid out in: leading-aligned, 14 pt apart,
// 20 pt margins, at the sheet's own width. The sheet window binds Escape to
// the cancel button and Return to the default button.
class SheetView : public Gtk::Box {
public:
    explicit SheetView(int width);

    Gtk::Button& cancelButton() { return *cancel_; }
    Gtk::Button& defaultButton() { return *default_; }
    // What takes the keyboard focus when the sheet appears.
    virtual Gtk::Widget& initialFocus() { return *default_; }
    virtual bool returnActivatesDefault() const { return true; }

protected:
    // Lets a label wrap over as many lines as it needs within the sheet's
    // width instead of widening the sheet.
    static void wrapWithinSheet(Gtk::Label& label);
    // A heading in the title-3 font, semibold, after an optional symbol.
    void addHeading(const std::string& text, const std::string& symbol = {});
    // The row of buttons: `leading` (may be null) before a flexible space,
    // then Cancel and the default button titled `title`.
    Gtk::Box& addButtonRow(Gtk::Widget* leading, const std::string& title, bool destructive);

private:
    Gtk::Button* cancel_ = nullptr;
    Gtk::Button* default_ = nullptr;
};

}  // namespace quarn
