/*
 * Shows text with the parts that match a query in semibold. setContent builds the label's text
 * segment by segment and records each match as a byte range; applyAttributes combines these ranges
 * with the font and the underline. Each setter rebuilds the whole attribute list, so they can be
 * called in any order.
 */
#include "search/views/HighlightedText.hpp"

#include "base/Text.hpp"

namespace quarn {

HighlightedText::HighlightedText(std::string text, std::string query) {
    // Keeps characters such as "<", "&" and "_" in the text literal, not read as markup or
    // mnemonics.
    set_use_markup(false);
    set_use_underline(false);
    setContent(std::move(text), std::move(query));
}

void HighlightedText::setContent(std::string text, std::string query, std::string prefix) {
    // Labels take UTF-8 only; outside data may not be.
    std::string shown = text::toValidUtf8(prefix);
    segments_ = highlightRanges(text::toValidUtf8(text), query);
    matched_.clear();
    for (const auto& segment : segments_) {
        // Pango counts bytes, not characters, and the prefix counts too: after "2 May — " a match
        // at the start of the text begins at 10, as the dash takes three bytes.
        const int start = static_cast<int>(shown.size());
        shown += segment.text;
        if (segment.isMatch) matched_.emplace_back(start, static_cast<int>(shown.size()));
    }
    set_text(shown);
    applyAttributes();
}

void HighlightedText::setFont(const VeruText::Font& font) {
    font_ = font;
    applyAttributes();
}

void HighlightedText::setUnderlined(bool underlined) {
    if (underlined == underlined_) return;
    underlined_ = underlined;
    applyAttributes();
}

void HighlightedText::applyAttributes() {
    PangoAttrList* list = font_ ? VeruText::attributes(*font_) : pango_attr_list_new();
    // A new attribute covers the whole text unless given a range, and the list takes ownership of
    // it.
    if (underlined_) pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    // Over a word, the weight attribute replaces the weight of the caller's font.
    for (const auto& [start, end] : matched_) {
        PangoAttribute* weight = pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD);
        weight->start_index = static_cast<guint>(start);
        weight->end_index = static_cast<guint>(end);
        pango_attr_list_insert(list, weight);
    }
    gtk_label_set_attributes(gobj(), list);
    // The label holds its own reference, so the one held here is released.
    pango_attr_list_unref(list);
}

}  // namespace quarn
