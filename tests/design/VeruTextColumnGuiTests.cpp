/*
 * Builds the same rows of widgets twice in one window, once in a plain vertical Gtk::Box and once
 * in a VeruTextColumn, and requires equal bounds and pixels. The box is always the reference, so
 * no expected coordinates are written down. Each comparison needs the window presented, a frame
 * drawn and the rows at their requested width first, since bounds and pixels mean nothing before
 * layout. A separate test puts a recording widget inside the column to see which widths it is
 * measured at.
 */
#include "design/components/VeruStyleProvider.hpp"
#include "design/components/VeruTextBlock.hpp"
#include "design/components/VeruTextColumn.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/Screenshots.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <set>
#include <vector>

using namespace quarn;

namespace {

// One VeruTextBlock to build. The case tables fill it by position, so the order of the fields
// matters: {"hidden", caption, 1, false, true} hides the line and does not expand it. A limit of 0
// lines means no limit.
struct Line {
    std::string text;
    VeruText::Font font;
    int lines;
    bool expands = false;
    bool hidden = false;
};

// A badge beside a column of lines, as a card lays out a link.
struct Row {
    Gtk::Box* row = nullptr;
    // Held as a plain widget so that either kind of container can be compared through the same
    // field.
    Gtk::Widget* column = nullptr;
    // In the order of the input lines, hidden ones included, so index i here is index i in the
    // case. The widgets are managed: these pointers last only as long as the window that holds the
    // row.
    std::vector<Gtk::Widget*> lines;
};

Row makeRow(const std::vector<Line>& lines, int badgeHeight, int spacing, bool asTextColumn,
            const std::function<void(Gtk::Widget&)>& append) {
    Row made;
    made.row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    made.row->set_valign(Gtk::Align::START);
    // It has no draw function, so it only takes up space and leaves the row's top left pixel as
    // background, which expectSamePixels relies on.
    auto& badge = *Gtk::make_managed<Gtk::DrawingArea>();
    badge.set_size_request(28, badgeHeight);
    badge.set_valign(Gtk::Align::START);
    made.row->append(badge);
    // Exactly one of these two is set. The typed pointers are kept because append belongs to the
    // containers, not to Gtk::Widget.
    VeruTextColumn* column = nullptr;
    Gtk::Box* box = nullptr;
    if (asTextColumn) {
        column = Gtk::make_managed<VeruTextColumn>(spacing);
        made.column = column;
    } else {
        box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
        made.column = box;
    }
    // Takes all the width the badge leaves: in a row of 260, 260 - 28 - 10 = 222. Its vertical
    // alignment stays at the default fill, so a taller badge stretches it and there is extra
    // height to hand out.
    made.column->set_hexpand(true);
    for (const Line& line : lines) {
        auto& block = *Gtk::make_managed<VeruTextBlock>(line.text, line.font, VeruText::Style::primary, line.lines);
        block.set_vexpand(line.expands);
        block.set_visible(!line.hidden);
        if (column) column->append(block);
        if (box) box->append(block);
        made.lines.push_back(&block);
    }
    made.row->append(*made.column);
    append(*made.row);
    return made;
}

// Bounds of the widget in the coordinates of the other one, which must share a window with it. A
// failed computation fails the test but does not stop it.
graphene_rect_t boundsIn(Gtk::Widget& widget, Gtk::Widget& within) {
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), within.gobj(), &bounds));
    return bounds;
}

// Records the widths it is asked its height at; as tall as two lines below its
// natural width, as a wrapping title is.
class WidthRecorder : public Gtk::Widget {
public:
    WidthRecorder() : Glib::ObjectBase("QuarnTestWidthRecorder") {}
    // A set, so it tells which widths were asked, not how often.
    std::set<int> asked;

protected:
    // Without this GTK would treat the widget as constant in size and pass -1 for every height,
    // hiding the widths the test looks for.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        // -1 tells GTK there is no baseline.
        minimumBaseline = naturalBaseline = -1;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum = 0;
            natural = 200;
            return;
        }
        // Measuring is const in gtkmm, yet the request has to be noted. The unbounded request, -1,
        // is noted too.
        const_cast<WidthRecorder*>(this)->asked.insert(forSize);
        // 199 gives 32, while 200 and the unbounded -1 give 16.
        minimum = natural = forSize >= 0 && forSize < 200 ? 32 : 16;
    }
};

// The two widgets take the same place in their own parents.
void expectSameBounds(const graphene_rect_t& got, const graphene_rect_t& want) {
    EXPECT_EQ(got.origin.x, want.origin.x);
    EXPECT_EQ(got.origin.y, want.origin.y);
    EXPECT_EQ(got.size.width, want.size.width);
    EXPECT_EQ(got.size.height, want.size.height);
}

// Identical pixels, text among them.
void expectSamePixels(Gtk::Widget& want, Gtk::Widget& got) {
    const auto a = test::widgetPixels(want);
    const auto b = test::widgetPixels(got);
    // The sizes must match before the loop, which reads both images with the first one's limits. A
    // failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int inked = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
            if (a.at(x, y) != a.at(0, 0)) ++inked;
        }
    EXPECT_GT(inked, 20);  // the comparison saw text
}

}  // namespace

// In a row beside a badge, a column of text blocks takes the places and the
// height a vertical box gives them, and draws the same pixels: lines that fit or
// wrap, a row narrower than the text, a badge taller than the lines (extra height,
// to an expanding line or to none), spacing, a hidden line.
TEST(VeruTextColumn, PlacesItsLinesAsAVerticalBoxDoes) {
    const VeruText::Font title{VeruText::bodySize, VeruText::medium};
    const VeruText::Font caption{VeruText::captionSize};
    const std::string body = "Notes written under a link, long enough to wrap onto a second line and be cut there";
    struct Case {
        const char* name;
        std::vector<Line> lines;
        int width;
        int badgeHeight;
        int spacing;
    };
    // The column gets 38 less than the row's width, so the 70 wide case leaves it 32.
    const Case cases[] = {
        {"title that fits", {{"Card 12", title, 2}, {"site12.example", caption, 1}}, 260, 28, 2},
        {"title that wraps, body",
         {{"Card 1028 about travel and the places seen on the way", title, 2},
          {"site1028.example", caption, 1},
          {body, caption, 2}},
         240, 28, 2},
        {"narrower than one word", {{"Averyveryverylongwordwithoutbreaks", title, 2}, {"s.example", caption, 1}}, 70,
         28, 2},
        {"badge taller, nothing expands", {{"Card 3", title, 2}, {"site3.example", caption, 1}}, 220, 90, 2},
        {"badge taller, body expands",
         {{"Card 4", title, 2}, {"site4.example", caption, 1}, {body, caption, 2, true}},
         220, 140, 4},
        {"hidden line, no spacing",
         {{"Card 5 with a title", title, 2}, {"hidden", caption, 1, false, true}, {body, caption, 0}},
         200, 28, 0},
    };
    VeruStyleProvider::install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gtk::Window window;
        auto& both = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        both.set_valign(Gtk::Align::START);
        both.set_size_request(c.width, -1);
        both.set_halign(Gtk::Align::START);
        const auto append = [&](Gtk::Widget& row) { both.append(row); };
        // Both rows share a parent and so get the same width in the same layout pass; waiting for
        // one of them below is enough.
        const Row box = makeRow(c.lines, c.badgeHeight, c.spacing, false, append);
        const Row column = makeRow(c.lines, c.badgeHeight, c.spacing, true, append);
        window.set_child(both);
        window.set_default_size(c.width, 100);
        window.present();
        ASSERT_TRUE(test::waitForFrame(window));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return column.row->get_width() == c.width; }));

        EXPECT_EQ(column.row->get_height(), box.row->get_height());
        EXPECT_EQ(column.column->get_width(), box.column->get_width());
        EXPECT_EQ(column.column->get_height(), box.column->get_height());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(i);
            // A hidden line is given no place, so it has no bounds to compare; its effect shows in
            // where the lines after it land.
            if (c.lines[i].hidden) continue;
            // Measured within its own row, because the two rows stand one above the other in the
            // window.
            const graphene_rect_t got = boundsIn(*column.lines[i], *column.row);
            expectSameBounds(got, boundsIn(*box.lines[i], *box.row));
            EXPECT_GT(got.size.height, 0);
        }
        expectSamePixels(*box.row, *column.row);
    }
}

// Laid out in a row, a column asks its lines their heights only at the width it
// is given (and unbounded), never searching other widths: each would lay the
// text out again.
TEST(VeruTextColumn, AsksItsLinesTheirHeightOnlyAtTheWidthItIsGiven) {
    // The recorder gets 280 and 130, one on each side of its natural 200, so both of its heights
    // occur.
    for (const int width : {300, 150}) {
        SCOPED_TRACE(width);
        Gtk::Window window;
        auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        row.set_valign(Gtk::Align::START);
        row.set_size_request(width, -1);
        row.set_halign(Gtk::Align::START);
        auto& badge = *Gtk::make_managed<Gtk::DrawingArea>();
        badge.set_size_request(10, 10);
        badge.set_valign(Gtk::Align::START);
        row.append(badge);
        auto& column = *Gtk::make_managed<VeruTextColumn>(2);
        column.set_hexpand(true);
        auto& recorder = *Gtk::make_managed<WidthRecorder>();
        column.append(recorder);
        row.append(column);
        window.set_child(row);
        window.set_default_size(width, 100);
        window.present();
        ASSERT_TRUE(test::waitForFrame(window));
        // The 20 is the badge's 10 and the row's spacing of 10.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder.get_width() == width - 20; }));
        EXPECT_EQ(recorder.get_height(), width - 20 >= 200 ? 16 : 32);
        for (const int asked : recorder.asked) EXPECT_TRUE(asked == -1 || asked == width - 20) << asked;
    }
}

// Centred in a card-sized area, a column holding a symbol-sized piece above a
// wrapping, centred label takes the size and places a vertical box does, and
// draws the same pixels: text that fits, wraps, or is narrower than a word.
TEST(VeruTextColumn, CentredWithAWrappingLabelPlacesItAsAVerticalBoxDoes) {
    const std::string note = "Image kept on the device that added it";
    VeruStyleProvider::install();
    for (const int width : {400, 180, 60}) {
        SCOPED_TRACE(width);
        Gtk::Window window;
        auto& both = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        struct Made {
            Gtk::Overlay* area = nullptr;
            Gtk::Widget* column = nullptr;
            Gtk::Widget* piece = nullptr;
            Gtk::Label* label = nullptr;
        };
        const auto make = [&](bool asTextColumn) {
            Made made;
            made.area = Gtk::make_managed<Gtk::Overlay>();
            made.area->set_size_request(width, 120);
            auto& piece = *Gtk::make_managed<Gtk::DrawingArea>();
            piece.set_size_request(24, 24);
            // In a 24 by 24 piece this fills x from 6 to 18 and y from 4 to 20, so a shifted piece
            // shows in the pixels as well as in the bounds.
            piece.set_draw_func([](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
                cr->set_source_rgb(0.2, 0.3, 0.9);
                cr->rectangle(w / 2.0 - 6, 4, 12, h - 8);
                cr->fill();
            });
            auto& label = VeruText::label(note, {VeruText::captionSize - 1}, VeruText::Style::secondary);
            label.set_justify(Gtk::Justification::CENTER);
            label.set_wrap(true);
            label.set_xalign(0.5);
            if (asTextColumn) {
                auto& column = *Gtk::make_managed<VeruTextColumn>(4);
                column.append(piece);
                column.append(label);
                made.column = &column;
            } else {
                auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
                box.append(piece);
                box.append(label);
                made.column = &box;
            }
            // Centred both ways, the container is not stretched over the area, so the size it asks
            // for itself is what gets compared.
            made.column->set_valign(Gtk::Align::CENTER);
            made.column->set_halign(Gtk::Align::CENTER);
            made.area->set_child(*made.column);
            made.piece = &piece;
            made.label = &label;
            both.append(*made.area);
            return made;
        };
        const Made box = make(false);
        const Made column = make(true);
        window.set_child(both);
        window.set_default_size(width, 240);
        window.present();
        ASSERT_TRUE(test::waitForFrame(window));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return column.area->get_width() == width; }));

        // The label's pair spells out its types because Gtk::Label pointers would deduce another
        // pair type, and a braced list needs a single one.
        for (const auto& [got, want] : {std::pair{column.column, box.column}, std::pair{column.piece, box.piece},
                                        std::pair<Gtk::Widget*, Gtk::Widget*>{column.label, box.label}}) {
            expectSameBounds(boundsIn(*got, *column.area), boundsIn(*want, *box.area));
        }
        expectSamePixels(*box.area, *column.area);
    }
}
