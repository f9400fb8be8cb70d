#pragma once

#include "design/DynamicColor.hpp"
#include "design/components/VeruText.hpp"

#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <string>

namespace quarn {

// A list row's text in one widget: a title cut short with an ellipsis and an
// optional detail after it (kept whole) or below it (cut short too). Lists make
// many of these at once, so it holds no labels: its height comes from the
// fonts alone and each text is shaped once, when first measured or drawn.
class VeruRowText : public Gtk::Widget {
public:
    enum class DetailPlace { trailing, below };
    struct Part {
        std::string text;
        VeruText::Font font;
        DynamicColor color;
    };

    VeruRowText(Part title, Part detail = {}, DetailPlace place = DetailPlace::trailing);

    const std::string& title() const { return title_.text; }
    const std::string& detail() const { return detail_.text; }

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
        int laidWidth = -1;
        guint serial = 0;  // of the pango context it was shaped in
    };
    Shaped& shaped(Shaped& cache, const Part& part) const;

    static constexpr int kGap = 8;

    Part title_;
    Part detail_;
    DetailPlace place_;
    mutable Shaped titleShape_;
    mutable Shaped detailShape_;
};

}  // namespace quarn
