#pragma once

#include <span>
#include <string_view>

namespace quarn {

// A language that search results can be asked in; the name is shown as it is.
struct SearchLanguage {
    std::string_view code;  // empty: no preference
    std::string_view name;
};

// The 13 languages offered, the empty code first.
std::span<const SearchLanguage> searchLanguages();

}  // namespace quarn
