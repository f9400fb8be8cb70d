#pragma once

#include "base/Json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The readable text of a page, as the reader script extracts it: a title, an
// optional byline and the blocks (headings, paragraphs, list items, quotations,
// preformatted text) in page order.
struct ReaderArticle {
    struct Block {
        std::string kind;  // "h1", "h2", "h3", "p", "li", "quote", "pre"; any text is kept
        std::string text;

        // The block's identity: its kind followed by the hash of its text (stable within
        // one run only; equal blocks share it).
        std::string id() const;

        // Keys "kind" and "text", both required. Throws JsonError.
        static Block fromJson(const Json& j);
        Json toJson() const;

        friend bool operator==(const Block&, const Block&) = default;
    };

    std::string title;
    std::optional<std::string> byline;
    std::vector<Block> blocks;

    // Enough paragraph text to be shown: the "p" blocks hold at least 600 characters
    // (user-perceived) together.
    bool isReadable() const;

    // Estimated reading time in whole minutes, at least 1: the words of every block
    // (split at blanks and line feeds only) at 230 a minute, halves rounded up.
    int readingMinutes() const;

    // Keys "title" and "blocks" required; "byline" may be missing or null
    // (absent). Other keys are ignored. Throws JsonError.
    static ReaderArticle fromJson(const Json& j);
    Json toJson() const;
    // The reader script's result, UTF-8 JSON text; nothing when it does not decode.
    static std::optional<ReaderArticle> decode(std::string_view text);

    friend bool operator==(const ReaderArticle&, const ReaderArticle&) = default;
};

}  // namespace quarn
