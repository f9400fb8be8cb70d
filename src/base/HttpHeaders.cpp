/*
 * Keeps header fields in a plain vector, so order and repeated names survive; lookups scan it from
 * the front and match names through namesEqual.
 */
#include "base/HttpHeaders.hpp"

#include <algorithm>

namespace quarn {

namespace {
// Written by hand because std::tolower follows the process locale, which initI18n changes.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

bool HttpHeaders::namesEqual(std::string_view a, std::string_view b) {
    // The size check must come first: std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
    for (const auto& [n, v] : fields_) {
        if (namesEqual(n, name)) return v;
    }
    return std::nullopt;
}

std::vector<std::string> HttpHeaders::getAll(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [n, v] : fields_) {
        if (namesEqual(n, name)) values.push_back(v);
    }
    return values;
}

bool HttpHeaders::contains(std::string_view name) const { return get(name).has_value(); }

void HttpHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::set(std::string name, std::string value) {
    // Must run before name is moved from. The new field goes to the end, not into the old one's
    // place.
    remove(name);
    add(std::move(name), std::move(value));
}

size_t HttpHeaders::remove(std::string_view name) {
    return std::erase_if(fields_, [&](const Field& f) { return namesEqual(f.first, name); });
}

}  // namespace quarn
