#pragma once

#include "design/ColorScheme.hpp"

#include <string>
#include <string_view>

namespace quarn {

// The design system's one GTK style sheet, generated from the token table.
//
// GTK 4.8 has no CSS variables, so every rule that uses a token is written once per
// colour scheme, scoped by the scheme class of the nearest scope ancestor. A scope is
// a widget with the classes "veru-scope" and "veru-light" or "veru-dark" (a window, a
// private window, a dark start page). The innermost scope wins because its rule is
// written with one "veru-scope" ancestor per level of nesting, which makes it more
// specific than the rule of any scope around it. Widgets outside every scope draw the
// base scheme (the system's).
class VeruStyleSheet {
public:
    static constexpr std::string_view scopeClass = "veru-scope";
    static constexpr int maxScopeDepth = 5;

    static std::string_view schemeClass(ColorScheme scheme);
    // "veru-fg-<token>" sets the text colour, "veru-bg-<token>" the background.
    static std::string foregroundClass(std::string_view token);
    static std::string backgroundClass(std::string_view token);

    static std::string css(ColorScheme base);
};

}  // namespace quarn
