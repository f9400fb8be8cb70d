#include "design/components/VeruStyleProvider.hpp"
#include "design/components/VeruTextBlock.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/Screenshots.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <optional>

using namespace quarn;

namespace {

// A label set up the way a block of text is meant to look.
Gtk::Label& referenceLabel(const std::string& text, const VeruText::Font& font, VeruText::Style style, int lines) {
    auto& label = VeruText::label(text, font, style);
    label.set_wrap(lines != 1);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    if (lines > 0) {
        label.set_ellipsize(Pango::EllipsizeMode::END);
        label.set_lines(lines);
    }
    if (lines == 1) label.set_single_line_mode(true);
    return label;
}

int worstChannel(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return worst;
}

// How far the block's pixels are from the label's at worst, and how many of the
// label's pixels differ from its corner (the text the comparison saw).
struct Compared {
    int worst = 0, inked = 0;
};
Compared pixelsCompared(Gtk::Widget& label, Gtk::Widget& block) {
    const auto a = test::widgetPixels(label);
    const auto b = test::widgetPixels(block);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.width != b.width || a.height != b.height) return {255, 0};
    Compared compared;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            compared.worst = std::max(compared.worst, worstChannel(a.at(x, y), b.at(x, y)));
            if (a.at(x, y) != a.at(0, 0)) ++compared.inked;
        }
    return compared;
}

}  // namespace

// Side by side at the same width, a text block takes the height a label takes and
// draws the same pixels: wrapping, the line limit's ellipsis, one cut line, an
// empty text, each style.
TEST(VeruTextBlock, LooksAndMeasuresLikeALabel) {
    struct Case {
        const char* name;
        std::string text;
        VeruText::Font font;
        VeruText::Style style;
        int lines;
        int width;
    };
    const std::string paragraph =
        "Some words written on the card to wrap over a few lines, with a longwordthatbreaksinside too";
    const Case cases[] = {
        {"wraps without limit", paragraph, {VeruText::bodySize}, VeruText::Style::primary, 0, 150},
        {"two lines then an ellipsis", paragraph, {VeruText::captionSize}, VeruText::Style::secondary, 2, 140},
        {"title of two lines", "Card 12 about travel", {VeruText::bodySize, VeruText::medium},
         VeruText::Style::primary, 2, 180},
        {"one cut line", "site12.example/a/very/long/path/that/cannot/fit", {VeruText::captionSize - 1},
         VeruText::Style::secondary, 1, 90},
        {"one whole line", "short", {VeruText::captionSize}, VeruText::Style::tertiary, 1, 120},
        {"empty", "", {VeruText::bodySize}, VeruText::Style::tertiary, 0, 100},
    };
    VeruStyleProvider::install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gtk::Window window;
        auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 20);
        row.set_valign(Gtk::Align::START);
        auto& label = referenceLabel(c.text, c.font, c.style, c.lines);
        auto& block = *Gtk::make_managed<VeruTextBlock>(c.text, c.font, c.style, c.lines);
        for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&label), static_cast<Gtk::Widget*>(&block)}) {
            w->set_size_request(c.width, -1);
            w->set_valign(Gtk::Align::START);
            row.append(*w);
        }
        window.set_child(row);
        window.set_default_size(2 * c.width + 20, 200);
        window.present();
        ASSERT_TRUE(test::waitForFrame(window));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return label.get_width() == c.width && block.get_width() == c.width; }));
        EXPECT_EQ(block.get_height(), label.get_height());
        EXPECT_GT(block.get_height(), 0);

        const auto [worst, inked] = pixelsCompared(label, block);
        EXPECT_LE(worst, 1);
        if (!c.text.empty()) EXPECT_GT(inked, 20);  // the comparison saw text
    }
}

// A line shown whole stands in for a button's title label: never narrower than
// its text, centred in extra width, in the CSS colour or a fixed one.
TEST(VeruTextBlock, AWholeLineLooksAndMeasuresLikeACentredLabel) {
    struct Case {
        const char* name;
        std::string text;
        VeruText::Font font;
        std::optional<Rgba> color;
        int width;  // 0: its natural width
    };
    const Case cases[] = {
        {"at its own width", "Dismiss", {VeruText::bodySize}, std::nullopt, 0},
        {"centred in extra width", "Open Here", {13, VeruText::medium}, std::nullopt, 161},
        {"odd extra width", "Allow", {VeruText::bodySize}, std::nullopt, 100},
        {"fixed colour", "Open Here", {15, VeruText::medium}, Rgba{0.9, 0.1, 0.2, 1}, 140},
    };
    VeruStyleProvider::install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gtk::Window window;
        auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 20);
        row.set_valign(Gtk::Align::START);
        row.set_halign(Gtk::Align::START);
        auto& label = VeruText::label(c.text, c.font);
        label.set_xalign(0.5);
        if (c.color) VeruText::setFixedColor(label, c.color->red, c.color->green, c.color->blue, c.color->alpha);
        auto& block = *Gtk::make_managed<VeruTextBlock>(c.text, c.font, VeruText::Style::primary, 1);
        block.showWhole();
        if (c.color) block.setFixedColor(*c.color);
        for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&label), static_cast<Gtk::Widget*>(&block)}) {
            if (c.width > 0) w->set_size_request(c.width, -1);
            w->set_valign(Gtk::Align::START);
            row.append(*w);
        }
        int labelMinimum = 0, labelNatural = 0, blockMinimum = 0, blockNatural = 0, ignored = 0;
        label.measure(Gtk::Orientation::HORIZONTAL, -1, labelMinimum, labelNatural, ignored, ignored);
        block.measure(Gtk::Orientation::HORIZONTAL, -1, blockMinimum, blockNatural, ignored, ignored);
        EXPECT_EQ(blockMinimum, labelMinimum);
        EXPECT_EQ(blockNatural, labelNatural);
        EXPECT_GT(blockMinimum, 0);

        window.set_child(row);
        window.present();
        ASSERT_TRUE(test::waitForFrame(window));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return label.get_width() > 0 && block.get_width() == label.get_width(); }));
        EXPECT_EQ(block.get_height(), label.get_height());

        const auto [worst, inked] = pixelsCompared(label, block);
        EXPECT_LE(worst, 1);
        EXPECT_GT(inked, 20);
    }
}

// Layout asks a block for its height at many widths, in any order, some again and
// again: each answer, and the pixels at the width it ends at, are those of a
// block asked only at that width, and of a label there. Covers text that fits
// its width exactly or by a pixel less, and lines beyond the limit that fit in
// width but not in number.
TEST(VeruTextBlock, HeightsAndPixelsDoNotDependOnTheWidthsAskedBefore) {
    struct Case {
        const char* name;
        std::string text;
        VeruText::Font font;
        int lines;
    };
    const Case cases[] = {
        {"paragraph", "Some words written on the card to wrap over a few lines", {VeruText::bodySize}, 0},
        {"title of two lines", "Card 1028 about travel", {VeruText::bodySize, VeruText::medium}, 2},
        {"more paragraphs than lines", "one\ntwo\nthree", {VeruText::captionSize}, 2},
        {"paragraphs without limit", "one\ntwo\nthree", {VeruText::captionSize}, 0},
        {"one line", "site12.example/a/long/path", {VeruText::captionSize - 1}, 1},
    };
    VeruStyleProvider::install();
    const auto heightAt = [](Gtk::Widget& widget, int width) {
        widget.queue_resize();  // past the toolkit's own kept sizes, to the block's
        int minimum = 0, natural = 0, ignored = 0;
        widget.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
        EXPECT_EQ(minimum, natural);
        return natural;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto naturalWidth = [&] {
            VeruTextBlock probe(c.text, c.font, VeruText::Style::primary, c.lines);
            int minimum = 0, natural = 0, ignored = 0;
            probe.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
            return natural;
        }();
        ASSERT_GT(naturalWidth, 20);
        const int widths[] = {0, 2, 6, 30, naturalWidth - 1, naturalWidth, naturalWidth + 1, -1, 62,
                              naturalWidth,     naturalWidth - 1, 40, naturalWidth / 2, 30, 200, naturalWidth - 1};
        auto& worn = *Gtk::make_managed<VeruTextBlock>(c.text, c.font, VeruText::Style::primary, c.lines);
        for (const int width : widths) {
            SCOPED_TRACE(width);
            VeruTextBlock fresh(c.text, c.font, VeruText::Style::primary, c.lines);
            EXPECT_EQ(heightAt(worn, width), heightAt(fresh, width));
            if (width >= naturalWidth / 2) {
                auto& label = referenceLabel(c.text, c.font, VeruText::Style::primary, c.lines);
                EXPECT_EQ(heightAt(worn, width), heightAt(label, width));
                delete &label;
            }
        }

        // Drawn where it was last asked: one pixel short of fitting.
        const int width = widths[std::size(widths) - 1];
        Gtk::Window window;
        auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 20);
        row.set_valign(Gtk::Align::START);
        auto& label = referenceLabel(c.text, c.font, VeruText::Style::primary, c.lines);
        for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&label), static_cast<Gtk::Widget*>(&worn)}) {
            w->set_size_request(width, -1);
            w->set_valign(Gtk::Align::START);
            row.append(*w);
        }
        window.set_child(row);
        window.set_default_size(2 * width + 20, 200);
        window.present();
        ASSERT_TRUE(test::waitForFrame(window));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return label.get_width() == width && worn.get_width() == width; }));
        EXPECT_EQ(worn.get_height(), label.get_height());
        const auto [worst, inked] = pixelsCompared(label, worn);
        EXPECT_LE(worst, 1);
        EXPECT_GT(inked, 20);
    }
}
