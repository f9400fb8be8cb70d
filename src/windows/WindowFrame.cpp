/*
 * Writes a window's size and maximized flag as words separated by single spaces, and reads them
 * back strictly: doubled spaces, signs, leading zeros and unknown words all make parse return
 * nothing.
 */
#include "windows/WindowFrame.hpp"

#include <charconv>
#include <vector>

namespace quarn {

namespace {

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    // The loop ends without a word after a final space. Adding the empty one makes "1280 800 "
    // three words, which parse rejects instead of reading it as "1280 800".
    if (!text.empty() && text.back() == ' ') out.push_back({});
    return out;
}

std::optional<int> side(std::string_view word) {
    // from_chars alone would accept "-5" and "007"; requiring a first digit of 1 to 9 excludes
    // both, and zero too.
    if (word.empty() || word.front() < '1' || word.front() > '9') return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end check rejects trailing characters, as in "800px"; ec reports numbers too large for
    // int.
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    if (value > WindowFrame::kMaxSide) return std::nullopt;
    return value;
}

}  // namespace

std::string WindowFrame::text() const {
    auto out = std::to_string(width) + " " + std::to_string(height);
    if (maximized) out += " maximized";
    return out;
}

std::optional<WindowFrame> WindowFrame::parse(std::string_view text) {
    auto parts = words(text);
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    if (parts.size() == 3 && parts[2] != "maximized") return std::nullopt;
    auto width = side(parts[0]);
    auto height = side(parts[1]);
    if (!width || !height) return std::nullopt;
    return WindowFrame{*width, *height, parts.size() == 3};
}

}  // namespace quarn
