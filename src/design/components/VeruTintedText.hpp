#pragma once

#include "design/DynamicColor.hpp"
#include "design/components/VeruText.hpp"

#include <gtkmm/widget.h>

#include <string>

namespace quarn {

// One line of text in a colour that follows the colour scheme of where it is drawn
// (labels take theirs from the style sheet, which knows only the named styles).
class VeruTintedText : public Gtk::Widget {
public:
    VeruTintedText(std::string text, VeruText::Font font, DynamicColor color);

    void setText(std::string text);
    void setColor(DynamicColor color);
    void setFont(VeruText::Font font);
    const VeruText::Font& font() const { return font_; }
    const DynamicColor& color() const { return color_; }
    const std::string& text() const { return text_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Glib::RefPtr<Pango::Layout> layout() const;

    std::string text_;
    VeruText::Font font_;
    DynamicColor color_;
};

}  // namespace quarn
