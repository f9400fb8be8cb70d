#include "design/VeruStyleSheet.hpp"

#include "design/Veru.hpp"

#include <functional>

namespace quarn {

namespace {

constexpr ColorScheme kSchemes[] = {ColorScheme::light, ColorScheme::dark};

// Selectors for `target` inside the nearest scope of `scheme`, at every nesting depth.
// With `alsoOnScope`, the target may be the scope widget itself (a compound selector).
std::string scopedSelectors(ColorScheme scheme, std::string_view target, bool alsoOnScope) {
    std::string out;
    std::string outer;
    const std::string schemeSel = "." + std::string(VeruStyleSheet::schemeClass(scheme));
    for (int depth = 1; depth <= VeruStyleSheet::maxScopeDepth; ++depth) {
        if (!out.empty()) out += ",\n";
        out += outer + schemeSel + " " + std::string(target);
        if (alsoOnScope) out += ",\n" + outer + schemeSel + std::string(target);
        outer += "." + std::string(VeruStyleSheet::scopeClass) + " ";
    }
    return out;
}

using Body = std::function<std::string(ColorScheme)>;

// One rule for the base scheme outside every scope, then one per scheme inside scopes.
void emitSchemed(std::string& css, ColorScheme base, std::string_view target, bool alsoOnScope, const Body& body) {
    css += std::string(target) + " { " + body(base) + " }\n";
    for (ColorScheme scheme : kSchemes) css += scopedSelectors(scheme, target, alsoOnScope) + " { " + body(scheme) + " }\n";
}

void emitScopes(std::string& css) {
    const std::string scope = "." + std::string(VeruStyleSheet::scopeClass);
    for (ColorScheme scheme : kSchemes) {
        std::string selectors, outer;
        for (int depth = 1; depth <= VeruStyleSheet::maxScopeDepth; ++depth) {
            if (!selectors.empty()) selectors += ",\n";
            selectors += outer + scope + "." + std::string(VeruStyleSheet::schemeClass(scheme));
            outer += scope + " ";
        }
        css += selectors + " { color: " + Veru::primary.resolve(scheme).css() + "; }\n";
    }
}

}  // namespace

std::string_view VeruStyleSheet::schemeClass(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? "veru-dark" : "veru-light";
}

std::string VeruStyleSheet::foregroundClass(std::string_view token) { return "veru-fg-" + std::string(token); }
std::string VeruStyleSheet::backgroundClass(std::string_view token) { return "veru-bg-" + std::string(token); }

std::string VeruStyleSheet::css(ColorScheme base) {
    std::string css = "/* Generated from the design tokens at start-up. */\n";
    emitScopes(css);

    for (const auto& [name, color] : Veru::colorTable()) {
        const DynamicColor c = color;
        emitSchemed(css, base, "." + foregroundClass(name), true,
                    [c](ColorScheme s) { return "color: " + c.resolve(s).css() + ";"; });
        emitSchemed(css, base, "." + backgroundClass(name), true,
                    [c](ColorScheme s) { return "background-color: " + c.resolve(s).css() + ";"; });
    }
    for (const auto& [name, gradient] : Veru::gradientTable()) {
        css += "." + backgroundClass(name) + " { background-image: " + gradient().css() + "; }\n";
    }

    // Secondary and tertiary text styles.
    emitSchemed(css, base, ".veru-secondary", true,
                [](ColorScheme s) { return "color: " + Veru::secondary.resolve(s).css() + ";"; });
    emitSchemed(css, base, ".veru-tertiary", true,
                [](ColorScheme s) { return "color: " + Veru::tertiary.resolve(s).css() + ";"; });

    // Buttons whose look the design system draws itself: no theme frame, keep the focus ring.
    // The text colour comes from the colour-scheme scope, not from the theme.
    css += "button.veru-plain-button, button.veru-plain-button:hover, button.veru-plain-button:active,\n"
           "button.veru-plain-button:checked, button.veru-plain-button:disabled {\n"
           "  background: none; border: none; box-shadow: none; padding: 0; margin: 0; color: inherit;\n"
           "  min-width: 0; min-height: 0; border-radius: 7px; transition: none; }\n";
    // Text inside a field sits directly on the field's own fill, in the scope's colour.
    css += ".veru-field entry, .veru-field text, .veru-field entry:focus-within {\n"
           "  background: none; border: none; box-shadow: none; outline: none; min-height: 0; color: inherit; }\n";
    // Hairline separators.
    emitSchemed(css, base, "separator.veru-hairline", false,
                [](ColorScheme s) { return "background-color: " + Veru::hairline.resolve(s).css() + "; min-width: 1px; min-height: 1px;"; });
    return css;
}

}  // namespace quarn
