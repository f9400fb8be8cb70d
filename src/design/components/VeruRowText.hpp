#pragma once

#include "design/DynamicColor.hpp"
#include "design/components/VeruText.hpp"

#include <gdkmm/paintable.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <string>

namespace quarn {

// A list row's text in one widget: a title cut short with an ellipsis and an
// optional detail after it (kept whole) or below it (cut short too). Lists make
// many of these at once, so it holds no labels: its height comes from the
// fonts alone and each text is shaped once, when first measured or drawn. A
// site icon may come before the text, drawn as a Favicon of its own would be,
// centred in the row's height.
class VeruRowText : public Gtk::Widget {
public:
    enum class DetailPlace { trailing, below };
    struct Part {
        std::string text;
        VeruText::Font font;
        DynamicColor color;
    };

    VeruRowText(Part title, Part detail = {}, DetailPlace place = DetailPlace::trailing);

    // The site icon at the leading edge, `gap` before the text; the letter of
    // `fallback` while there is no image.
    void setFavicon(Glib::RefPtr<Gdk::Paintable> image, const std::string& fallback, double size, int gap);

    const std::string& title() const { return title_.text; }
    const std::string& detail() const { return detail_.text; }
    bool hasFavicon() const { return iconSize_ > 0; }
    bool showsFaviconImage() const { return static_cast<bool>(iconImage_); }
    const std::string& faviconLetter() const { return iconLetter_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Shaped {
        Glib::RefPtr<Pango::Layout> layout;
        int width = 0;   // unbounded, in pixels
        int height = 0;  // one line, in pixels
        // Laid out left to right: cut to a width it fits in, it would draw the same.
        bool leftToRight = true;
        int laidWidth = -1;
        guint serial = 0;  // of the pango context it was shaped in
    };
    Shaped& shaped(Shaped& cache, const Part& part) const;
    // The room the icon and its gap take before the text.
    int leading() const;
    // The texts in a `width` x `height` area at the snapshot's origin.
    void drawText(GtkSnapshot* snapshot, int width, int height, bool rtl);

    static constexpr int kGap = 8;

    Part title_;
    Part detail_;
    DetailPlace place_;
    mutable Shaped titleShape_;
    mutable Shaped detailShape_;
    double iconSize_ = 0;  // 0 without an icon
    int iconGap_ = 0;
    std::string iconLetter_;
    Glib::RefPtr<Gdk::Paintable> iconImage_;
    sigc::connection iconInvalidated_;
};

}  // namespace quarn
