#pragma once

#include "assistant/MarkdownLines.hpp"

#include <gtkmm/textview.h>
#include <sigc++/connection.h>

#include <string>
#include <vector>

namespace quarn {

// An answer drawn as light Markdown: one read-only, selectable text view
// whose buffer is filled through text tags. Answer text never becomes Pango
// markup and nothing in it is clickable. A long answer is filled a slice per
// main-loop turn so that showing it never holds up a frame.
class MarkdownText : public Gtk::TextView {
public:
    explicit MarkdownText(std::string text = {});
    ~MarkdownText() override;

    void setText(std::string text);
    const std::string& text() const { return text_; }
    // Whether every line is in the buffer.
    bool isFilled() const { return next_ >= lines_.size(); }

    // Lines added per main-loop turn.
    static constexpr size_t kLinesPerSlice = 60;

private:
    void createTags();
    // Adds the next slice of lines; true while more are left.
    bool fillSlice();
    void appendLine(const MarkdownLine& line, bool first);

    std::string text_;
    std::vector<MarkdownLine> lines_;
    size_t next_ = 0;
    sigc::connection filling_;
};

}  // namespace quarn
