#include "tabs/ReaderArticle.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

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
