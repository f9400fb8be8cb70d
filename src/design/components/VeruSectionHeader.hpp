#pragma once

#include <gtkmm/label.h>

#include <string>

namespace quarn {

// The small heading above a group of rows: the text in upper case, 10.5 points
// semibold with 0.6 points between letters, secondary, leading-aligned across the
// width; a heading for accessibility.
class VeruSectionHeader : public Gtk::Label {
public:
    explicit VeruSectionHeader(const std::string& text);
    void setText(const std::string& text);
};

}  // namespace quarn
