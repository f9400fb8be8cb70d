#pragma once

#include <span>
#include <string_view>

namespace quarn {

// Symbol names stay the identifiers in code and stored data; on screen each is drawn
// with an icon of the installed symbolic icon theme, or with one of our own symbolic
// SVGs (icon names beginning "quarn-"), shipped in the design resource bundle.
class SymbolCatalogue {
public:
    struct Entry {
        std::string_view symbol;
        std::string_view iconName;
    };

    // The icon for a symbol name; an unknown name gives fallbackIcon().
    static std::string_view iconName(std::string_view symbol);
    static bool contains(std::string_view symbol);
    static std::string_view fallbackIcon();
    // Every known symbol, sorted by name.
    static std::span<const Entry> entries();
};

}  // namespace quarn
