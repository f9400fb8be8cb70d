#pragma once

#include "design/components/VeruText.hpp"
#include "search/SearchResultsAddress.hpp"

#include <gtkmm/label.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

// A title, snippet or answer with the query's words in semibold. The text is set
// as plain text and the emphasis is a weight attribute on each matched word's
// bytes, so "<b>" or "&amp;" in the data show exactly as received. The view has
// no font or colour of its own: the caller's font (setFont), colour classes, line
// limit and alignment apply to every piece.
class HighlightedText : public Gtk::Label {
public:
    HighlightedText(std::string text = {}, std::string query = {});

    // `prefix` comes first, verbatim and never emphasised (the date before a snippet).
    void setContent(std::string text, std::string query, std::string prefix = {});
    // The font under the emphasis; VeruText::setFont would replace the emphasis.
    void setFont(const VeruText::Font& font);
    // A solid underline under the whole text (a hovered link title).
    void setUnderlined(bool underlined);
    bool isUnderlined() const { return underlined_; }

    const std::vector<HighlightSegment>& segments() const { return segments_; }
    // Byte ranges [start, end) of the emphasised words in the label's text.
    const std::vector<std::pair<int, int>>& matchedByteRanges() const { return matched_; }

private:
    void applyAttributes();

    std::optional<VeruText::Font> font_;
    bool underlined_ = false;
    std::vector<HighlightSegment> segments_;
    std::vector<std::pair<int, int>> matched_;
};

}  // namespace quarn
