#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// A stretch of one line's text with one style.
struct MarkdownRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strikethrough = false;

    bool sameStyle(const MarkdownRun& other) const {
        return bold == other.bold && italic == other.italic && code == other.code &&
               strikethrough == other.strikethrough;
    }
    bool operator==(const MarkdownRun&) const = default;
};

// One drawn line of an answer.
struct MarkdownLine {
    enum class Kind { heading, bullet, table, paragraph };
    Kind kind = Kind::paragraph;
    // Heading, bullet and paragraph text after inline Markdown; a table line
    // as one unstyled run. A bullet's runs hold its text without the marker.
    std::vector<MarkdownRun> runs;

    std::string plainText() const;
    bool operator==(const MarkdownLine&) const = default;
};

// Answers are light Markdown read line by line: lines split at line feeds
// only, headings, bullets and table lines told apart by their first
// characters, and inline Markdown (emphasis, code, strikethrough) inside.
// Blank lines give no item. Links keep their text only and images their
// alternative text: nothing in an answer links or loads anything.
std::vector<MarkdownLine> markdownLines(std::string_view text);

// One line's inline Markdown as styled runs; a line the parser rejects comes
// back as one plain run.
std::vector<MarkdownRun> markdownInlineRuns(std::string_view line);

}  // namespace quarn
