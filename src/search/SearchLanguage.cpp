/*
 * Keeps the language table as constant data and returns a view of it, which stays valid for the
 * whole program because the table has static storage.
 */
#include "search/SearchLanguage.hpp"

namespace quarn {

namespace {

constexpr SearchLanguage kLanguages[] = {
    {"", "\u2014"},          {"en", "English"},  {"fr", "Fran\u00E7ais"},   {"es", "Espa\u00F1ol"},
    {"de", "Deutsch"},       {"it", "Italiano"}, {"pt", "Portugu\u00EAs"},  {"nl", "Nederlands"},
    {"ja", "\u65E5\u672C\u8A9E"}, {"ko", "\uD55C\uAD6D\uC5B4"}, {"zh", "\u4E2D\u6587"},
    {"ar", "\u0627\u0644\u0639\u0631\u0628\u064A\u0629"}, {"hi", "\u0939\u093F\u0928\u094D\u0926\u0940"},
};

}  // namespace

std::span<const SearchLanguage> searchLanguages() { return kLanguages; }

}  // namespace quarn
