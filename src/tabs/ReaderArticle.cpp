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
            if (!separator && !inWord) ++words;
            inWord = !separator;
        }
    }
    const double minutes = std::round(static_cast<double>(words) / 230.0);  // halves away from zero
    return std::max(1, static_cast<int>(minutes));
}

}  // namespace quarn
