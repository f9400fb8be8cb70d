/*
 * Supplies the fixed list of region codes and turns a code into a display name through ICU. The
 * list holds lower-case codes; the lookup and its fallback both use the upper-cased form.
 */
#include "search/SearchRegion.hpp"

#include "base/I18n.hpp"
#include "base/Text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quarn {

namespace {

constexpr std::string_view kRegions[] = {"",   "ca", "us", "fr", "gb", "de", "es", "it", "be", "ch",
                                         "au", "br", "mx", "jp", "in", "nl", "se", "ie", "nz", "pt"};

}  // namespace

// The span views a static array, so callers may keep it.
std::span<const std::string_view> searchRegions() { return kRegions; }

std::string regionDisplayName(std::string_view code, std::string_view locale) {
    if (code.empty()) return tr("Any region");
    const std::string upper = text::toUpper(code);
    const icu::Locale displayLocale =
        locale.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(std::string(locale).c_str());
    // A locale of the region alone ("und_DE"); ICU echoes the code back when it has no name.
    const icu::Locale region("und", upper.c_str());
    // Confirms that ICU took the whole code as a country. Otherwise the code itself is shown
    // rather than a name for something else.
    if (region.isBogus() || std::string_view(region.getCountry()) != upper) return upper;
    icu::UnicodeString name;
    region.getDisplayCountry(displayLocale, name);
    std::string out;
    name.toUTF8String(out);
    return out.empty() ? upper : out;
}

}  // namespace quarn
