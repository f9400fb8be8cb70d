/*
 * Converts reader articles to and from JSON and measures their text. decode parses the script's
 * result and passes it to the article's fromJson; a JsonError from either step becomes an empty
 * optional, so a caller of decode gets a complete article or nothing. The two measures work on the
 * blocks alone, without the title or byline.
 */
#include "tabs/ReaderArticle.hpp"

#include "base/Text.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quarn {

std::string ReaderArticle::Block::id() const { return kind + std::to_string(std::hash<std::string>{}(text)); }

bool ReaderArticle::isReadable() const {
    size_t characters = 0;
    for (const Block& block : blocks) {
        if (block.kind == "p") characters += text::graphemeCount(block.text);
    }
    return characters >= 600;
}

int ReaderArticle::readingMinutes() const {
    long long words = 0;
    for (const Block& block : blocks) {
        bool inWord = false;
        for (char c : block.text) {
            const bool separator = c == ' ' || c == '\n';
            // A word counts at its first byte, so a run of blanks adds nothing: "a  b" gives 2.
            // inWord starts afresh in each block, so words never join across blocks.
            if (!separator && !inWord) ++words;
            inWord = !separator;
        }
    }
    // For example, 345 words give 1.5 and so 2 minutes; 100 words round to 0, which the next line
    // raises to 1.
    const double minutes = std::round(static_cast<double>(words) / 230.0);  // halves away from zero
    return std::max(1, static_cast<int>(minutes));
}

ReaderArticle::Block ReaderArticle::Block::fromJson(const Json& j) {
    json::expectObject(j);
    return {json::required<std::string>(j, "kind"), json::required<std::string>(j, "text")};
}

Json ReaderArticle::Block::toJson() const {
    Json j = Json::object();
    json::put(j, "kind", kind);
    json::put(j, "text", text);
    return j;
}

ReaderArticle ReaderArticle::fromJson(const Json& j) {
    json::expectObject(j);
    ReaderArticle article;
    article.title = json::required<std::string>(j, "title");
    article.byline = json::optional<std::string>(j, "byline");
    article.blocks = json::required<std::vector<Block>>(j, "blocks");
    return article;
}

Json ReaderArticle::toJson() const {
    Json j = Json::object();
    json::put(j, "title", title);
    json::put(j, "byline", byline);
    json::put(j, "blocks", blocks);
    return j;
}

std::optional<ReaderArticle> ReaderArticle::decode(std::string_view text) {
    try {
        return fromJson(json::parse(text));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

}  // namespace quarn
