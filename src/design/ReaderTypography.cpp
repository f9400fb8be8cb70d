/*
 * Derives block styles and size steps from one base font size; blockStyle first sorts the kind
 * into a role, then fills in that role's numbers.
 */
#include "design/ReaderTypography.hpp"

#include <algorithm>

namespace quarn {

// The clamp also pulls a size from outside the range back into it: 50 becomes 30 either way.
double ReaderTypography::smaller(double fontSize) { return std::clamp(fontSize - 1, minFontSize, maxFontSize); }

double ReaderTypography::larger(double fontSize) { return std::clamp(fontSize + 1, minFontSize, maxFontSize); }

ReaderTypography::Role ReaderTypography::role(std::string_view kind) {
    if (kind == "h1" || kind == "h2") return Role::heading;
    if (kind == "h3") return Role::subheading;
    if (kind == "li") return Role::listItem;
    if (kind == "quote") return Role::quote;
    if (kind == "pre") return Role::preformatted;
    return Role::paragraph;
}

ReaderTypography::BlockStyle ReaderTypography::blockStyle(std::string_view kind, double fontSize) {
    const Role r = role(kind);
    switch (r) {
        case Role::heading: return {r, fontSize * 1.3, 20, 8, 0, true};
        case Role::subheading: return {r, fontSize * 1.1, 14, 6, 0, true};
        case Role::listItem: return {r, fontSize, 0, 6, lineSpacing(fontSize), false};
        case Role::quote: return {r, fontSize, 8, 8, lineSpacing(fontSize), false};
        case Role::preformatted: return {r, fontSize * 0.75, 8, 8, 0, false};
        case Role::paragraph: break;
    }
    // Paragraph is also what remains after the switch. At size 20 it gets 15 below and 7 between
    // lines.
    return {Role::paragraph, fontSize, 0, fontSize * 0.75, lineSpacing(fontSize), false};
}

}  // namespace quarn
