/*
 * Decides whether a toast counts as success or failure and which symbol it shows. An explicit kind
 * wins; without one the text is searched for failure markers.
 */
#include "design/VeruToastMessage.hpp"

#include "base/Text.hpp"

namespace quarn {

namespace {

// Views of string literals, so a returned symbol name stays valid after its message is gone.
constexpr std::string_view kFailureSymbol = "exclamationmark.circle";
constexpr std::string_view kSuccessSymbol = "checkmark.circle";

std::string_view symbolFor(VeruToastMessage::Kind kind) {
    return kind == VeruToastMessage::Kind::failure ? kFailureSymbol : kSuccessSymbol;
}

}  // namespace

VeruToastMessage::Kind VeruToastMessage::kindFromWording(std::string_view text) {
    // The markers are lower case and find() is case-sensitive, so "Blocked" matches only after
    // this step.
    const std::string lower = text::toLower(text);
    for (std::string_view marker : {"could not", "impossible", "n\u2019a pas", "blocked", "bloqu\u00e9"}) {
        // A marker counts anywhere in the text, even inside a longer word; text with none, or
        // empty text, is a success.
        if (lower.find(marker) != std::string::npos) return Kind::failure;
    }
    return Kind::success;
}

std::string_view VeruToastMessage::symbolName(std::string_view text) { return symbolFor(kindFromWording(text)); }

VeruToastMessage::Kind VeruToastMessage::effectiveKind() const { return kind ? *kind : kindFromWording(text); }

std::string_view VeruToastMessage::symbolName() const { return symbolFor(effectiveKind()); }

}  // namespace quarn
