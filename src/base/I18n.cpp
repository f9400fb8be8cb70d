/*
 * Looks up user-visible text through gettext and fills in its placeholders; initI18n should run
 * before the first lookup, since it sets the locale and the catalogue directory.
 */
#include "base/I18n.hpp"

#include <libintl.h>

#include <clocale>

namespace quarn {

namespace {
constexpr const char* kDomain = "quarn";
}

std::string tr(const char* english) { return dgettext(kDomain, english); }

std::string trFormat(const char* english, std::initializer_list<std::string> args) {
    std::string pattern = tr(english);
    std::string out;
    auto it = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A "%s" left over once the arguments run out stays as text; surplus arguments are
        // dropped.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && it != args.end()) {
            out += *it++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void initI18n(const char* localeDir) {
    std::setlocale(LC_ALL, "");
    bindtextdomain(kDomain, localeDir);
    bind_textdomain_codeset(kDomain, "UTF-8");
}

}  // namespace quarn
