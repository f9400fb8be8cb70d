/*
 * Turns parsed Markdown lines into tagged text in the view's buffer. setText() parses the text,
 * empties the buffer and puts in the first slice; an idle callback adds the rest, with next_
 * marking the first line not yet inserted. appendLine() refers to tags by name, so createTags()
 * has to run before any text is set.
 */
#include "assistant/views/MarkdownText.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruText.hpp"

#include <glibmm/main.h>
#include <gtkmm/texttag.h>
#include <gtkmm/texttagtable.h>

namespace quarn {

namespace {

// 7 points between lines; a heading has 3 more above it.
constexpr int kLineGap = 7;
constexpr int kHeadingExtra = 3;

Pango::FontDescription fontOf(const VeruText::Font& font) {
    // The C++ wrapper takes its own copy, so the C description is freed here.
    PangoFontDescription* d = VeruText::description(font);
    Pango::FontDescription description(d, true);
    pango_font_description_free(d);
    return description;
}

}  // namespace

MarkdownText::MarkdownText(std::string text) {
    add_css_class("quarn-markdown-text");
    set_editable(false);
    set_cursor_visible(false);
    set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    set_hexpand(true);
    createTags();
    setText(std::move(text));
}

MarkdownText::~MarkdownText() { filling_.disconnect(); }

// In GTK a tag added later to the table has higher priority. The whole-line fonts therefore come
// first, and "bold", "italic" and "code" after them, so that a run's weight, style or family wins
// over the line's font.
void MarkdownText::createTags() {
    auto table = get_buffer()->get_tag_table();
    auto add = [&](const char* name) {
        auto tag = Gtk::TextTag::create(name);
        table->add(tag);
        return tag;
    };
    add("callout")->property_font_desc() = fontOf({.size = VeruText::calloutSize});
    add("headline")->property_font_desc() =
        fontOf({.size = VeruText::headlineSize, .weight = VeruText::semibold});
    add("table")->property_font_desc() = fontOf({.size = 11, .family = VeruText::Family::monospace});
    add("bold")->property_weight() = Pango::Weight::BOLD;
    add("italic")->property_style() = Pango::Style::ITALIC;
    add("code")->property_family() = "monospace";
    add("strikethrough")->property_strikethrough() = true;
    add("bullet-marker")->property_foreground_rgba() = Gdk::RGBA("rgba(128,128,128,1)");
    add("gap")->property_pixels_above_lines() = kLineGap;
    // 7 + 3 = 10 pixels above a heading; one on the first line gets only the 3.
    add("heading-gap")->property_pixels_above_lines() = kLineGap + kHeadingExtra;
    add("heading-first")->property_pixels_above_lines() = kHeadingExtra;
}

void MarkdownText::setText(std::string text) {
    // An idle fill left from the previous text has to end before lines_ and next_ are replaced.
    filling_.disconnect();
    text_ = std::move(text);
    lines_ = markdownLines(text_);
    next_ = 0;
    get_buffer()->set_text("");
    // The first slice goes in at once so that a short answer is whole on its first frame.
    if (fillSlice()) {
        filling_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &MarkdownText::fillSlice),
                                               Glib::PRIORITY_DEFAULT_IDLE);
    }
}

// The return value doubles as the idle signal's answer: true keeps the callback connected, false
// ends it. With 130 lines, setText() adds 60, the first idle turn 60 more, and the second adds 10
// and returns false.
bool MarkdownText::fillSlice() {
    size_t end = std::min(lines_.size(), next_ + kLinesPerSlice);
    for (; next_ < end; ++next_) appendLine(lines_[next_], next_ == 0);
    return next_ < lines_.size();
}

void MarkdownText::appendLine(const MarkdownLine& line, bool first) {
    auto buffer = get_buffer();
    std::vector<Glib::ustring> lineTags;
    switch (line.kind) {
        case MarkdownLine::Kind::heading:
            lineTags = {"headline", first ? "heading-first" : "heading-gap"};
            break;
        case MarkdownLine::Kind::table: lineTags = {"table"}; break;
        default: lineTags = {"callout"}; break;
    }
    // Headings already carry their gap in "heading-gap" or "heading-first".
    if (!first && line.kind != MarkdownLine::Kind::heading) lineTags.push_back("gap");
    // The break goes before a line, not after it, so the text doesn't end in an empty line.
    if (!first) buffer->insert(buffer->end(), "\n");
    if (line.kind == MarkdownLine::Kind::bullet) {
        // The marker keeps the line's font and gap and adds only its colour.
        std::vector<Glib::ustring> marker = lineTags;
        marker.push_back("bullet-marker");
        buffer->insert_with_tags_by_name(buffer->end(), "\u2022 ", marker);
    }
    for (const auto& run : line.runs) {
        std::vector<Glib::ustring> tags = lineTags;
        if (run.bold) tags.push_back("bold");
        if (run.italic) tags.push_back("italic");
        if (run.code) tags.push_back("code");
        if (run.strikethrough) tags.push_back("strikethrough");
        buffer->insert_with_tags_by_name(buffer->end(), run.text, tags);
    }
    // A heading with empty text still takes its line.
}

}  // namespace quarn
