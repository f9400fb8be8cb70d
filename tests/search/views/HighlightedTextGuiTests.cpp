#include "search/views/HighlightedText.hpp"

#include "support/gui/GuiTest.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;

namespace {

struct LayoutRun {
    std::string text;
    int requestedWeight;  // from the label's attributes
    int drawnWeight;      // of the face the run is drawn with
    double size;          // points
};

// The runs of the label's first line as Pango laid them out.
std::vector<LayoutRun> layoutRuns(Gtk::Label& label) {
    PangoLayout* layout = gtk_label_get_layout(label.gobj());
    const char* all = pango_layout_get_text(layout);
    std::vector<LayoutRun> runs;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
        if (!run) continue;
        PangoItem* item = run->item;
        LayoutRun r{std::string(all + item->offset, static_cast<size_t>(item->length)), PANGO_WEIGHT_NORMAL, 0, 0};
        PangoFontDescription* drawn = pango_font_describe_with_absolute_size(item->analysis.font);
        r.drawnWeight = pango_font_description_get_weight(drawn);
        r.size = pango_font_description_get_size(drawn) / double(PANGO_SCALE);
        pango_font_description_free(drawn);
        // The weight asked for over this run, attributes merged as Pango merges them.
        if (PangoAttrList* attrs = pango_layout_get_attributes(layout)) {
            PangoAttrIterator* ai = pango_attr_list_get_iterator(attrs);
            do {
                int start = 0, end = 0;
                pango_attr_iterator_range(ai, &start, &end);
                if (start <= item->offset && item->offset < end) {
                    PangoFontDescription* desc = pango_font_description_new();
                    pango_attr_iterator_get_font(ai, desc, nullptr, nullptr);
                    if (pango_font_description_get_set_fields(desc) & PANGO_FONT_MASK_WEIGHT)
                        r.requestedWeight = pango_font_description_get_weight(desc);
                    pango_font_description_free(desc);
                    break;
                }
            } while (pango_attr_iterator_next(ai));
            pango_attr_iterator_destroy(ai);
        }
        runs.push_back(r);
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    return runs;
}

class HighlightedTextGui : public ::testing::Test {
protected:
    Gtk::Window window;
    HighlightedText* label = Gtk::make_managed<HighlightedText>();

    HighlightedTextGui() {
        window.set_default_size(640, 120);
        window.set_child(*label);
        window.present();
    }
    ~HighlightedTextGui() override { window.hide(); }

    std::vector<LayoutRun> shownRuns() {
        EXPECT_TRUE(waitForFrame(window));
        return layoutRuns(*label);
    }
};

}  // namespace

// Consecutive runs of the same requested weight joined, each piece marked "*" when semibold.
std::vector<std::string> pieces(const std::vector<LayoutRun>& runs) {
    std::vector<std::string> out;
    bool lastBold = false;
    for (const LayoutRun& run : runs) {
        const bool bold = run.requestedWeight == PANGO_WEIGHT_SEMIBOLD;
        if (out.empty() || bold != lastBold) out.push_back(bold ? "*" : "");
        out.back() += run.text;
        lastBold = bold;
    }
    return out;
}

TEST_F(HighlightedTextGui, MarkupInTheDataShowsAsTypedWithMatchedWordsSemibold) {
    label->setFont({.size = 18});
    label->setContent("<b>CAFÉ</b> &amp; cafés, cafeteria", "Cafe");
    EXPECT_EQ(std::string(label->get_text()), "<b>CAFÉ</b> &amp; cafés, cafeteria");
    EXPECT_FALSE(label->get_use_markup());

    const auto runs = shownRuns();
    for (const LayoutRun& run : runs) {
        EXPECT_DOUBLE_EQ(run.size, 18) << run.text;  // the caller's font stays under the emphasis
        if (run.requestedWeight == PANGO_WEIGHT_SEMIBOLD)
            EXPECT_GT(run.drawnWeight, PANGO_WEIGHT_NORMAL) << run.text;  // really drawn heavier
        else
            EXPECT_EQ(run.requestedWeight, PANGO_WEIGHT_NORMAL) << run.text;
    }
    // Whole words equal to the term, or beginning with it (four letters), with their letters as received.
    EXPECT_EQ(pieces(runs), (std::vector<std::string>{"<b>", "*CAFÉ", "</b> &amp; ", "*cafés", ", ", "*cafeteria"}));
}

TEST_F(HighlightedTextGui, APrefixIsNeverEmphasisedAndNewContentReplacesTheOld) {
    label->setContent("Cafe opening hours", "cafe", "2 days ago \u2014 cafe ");
    EXPECT_EQ(pieces(shownRuns()), (std::vector<std::string>{"2 days ago \u2014 cafe ", "*Cafe", " opening hours"}));

    // An underline goes under the whole text and keeps the emphasis.
    label->setUnderlined(true);
    EXPECT_EQ(pieces(shownRuns()), (std::vector<std::string>{"2 days ago \u2014 cafe ", "*Cafe", " opening hours"}));
    PangoAttrList* attrs = gtk_label_get_attributes(label->gobj());
    PangoAttrIterator* ai = pango_attr_list_get_iterator(attrs);
    PangoAttribute* underline = pango_attr_iterator_get(ai, PANGO_ATTR_UNDERLINE);
    ASSERT_NE(underline, nullptr);
    EXPECT_EQ(reinterpret_cast<PangoAttrInt*>(underline)->value, PANGO_UNDERLINE_SINGLE);
    EXPECT_EQ(underline->end_index, PANGO_ATTR_INDEX_TO_TEXT_END);
    pango_attr_iterator_destroy(ai);
    label->setUnderlined(false);

    // Without terms nothing is emphasised; an empty text shows nothing.
    label->setContent("Cafe opening hours", "the");
    EXPECT_EQ(pieces(shownRuns()), (std::vector<std::string>{"Cafe opening hours"}));
    label->setContent("", "cafe");
    EXPECT_EQ(std::string(label->get_text()), "");
    EXPECT_TRUE(label->matchedByteRanges().empty());
}
