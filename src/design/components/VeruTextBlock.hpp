#pragma once

#include "design/Rgba.hpp"
#include "design/components/VeruText.hpp"

#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <array>
#include <optional>
#include <string>

namespace quarn {

// A paragraph of text drawn as a label draws it (left-aligned, in the font and
// style, the CSS colour), but without a label's measuring: boards and lists show
// many at once. It wraps at word or character boundaries; with a line limit the
// last line ends in an ellipsis, and a limit of one keeps it on one line. The
// text is shaped once unbroken; it is shaped again only for a width it does not
// fit in, and the heights found at such widths are kept, as layout asks for the
// same few widths over and over.
class VeruTextBlock : public Gtk::Widget {
public:
    // `lines` 0: no limit.
    VeruTextBlock(std::string text, const VeruText::Font& font, VeruText::Style style, int lines);

    const std::string& text() const { return text_; }

    // A line of one line's limit that is never cut, as a button's title: at
    // least as wide as its text, and centred in any width beyond that.
    void showWhole();
    bool isWhole() const { return whole_; }

    // A colour that stays the same in both schemes (white on an accent fill),
    // instead of the CSS one.
    void setFixedColor(const Rgba& color);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // The text laid out unbroken, shaped once (again only for new font settings).
    Pango::Layout& unbounded() const;
    // The text laid out at `width` pixels, which it does not fit in.
    Pango::Layout& wrappedAt(int width) const;
    Glib::RefPtr<Pango::Layout> makeLayout() const;
    // Whether `width` pixels show the unbroken layout as they would show the text
    // laid out at that width: it fits.
    bool fits(int width) const;
    int heightAt(int width) const;

    std::string text_;
    VeruText::Font font_;
    int lines_;
    bool whole_ = false;
    std::optional<Rgba> fixedColor_;
    mutable Glib::RefPtr<Pango::Layout> unbounded_;
    mutable guint serial_ = 0;  // of the pango context it was shaped in
    mutable int naturalWidth_ = 0;
    mutable int naturalHeight_ = 0;
    mutable Glib::RefPtr<Pango::Layout> wrapped_;
    mutable int wrappedWidth_ = -1;
    struct KeptHeight {
        int width = -1;
        int height = 0;
    };
    mutable std::array<KeptHeight, 4> heights_{};
    mutable size_t nextHeight_ = 0;
};

}  // namespace quarn
