/*
 * Maps the kind of a failed load to its look on the error page and formats the technical details.
 * The look's offersRetry flag, set in of, decides whether actionTitle returns a label.
 */
#include "tabs/PageErrorLook.hpp"

#include "base/I18n.hpp"

namespace quarn {

PageErrorLook PageErrorLook::of(PageError::Kind kind) {
    using Kind = PageError::Kind;
    switch (kind) {
        case Kind::offline: return {"wifi.slash", Tint::secondary, true};
        case Kind::hostNotFound: return {"questionmark.circle", Tint::secondary, true};
        case Kind::timeout: return {"clock.badge.exclamationmark", Tint::secondary, true};
        case Kind::tls: return {"lock.slash", Tint::orange, true};
        case Kind::connection: return {"xmark.octagon", Tint::secondary, true};
        // The browser stopped it itself: trying again would only be stopped again.
        case Kind::blocked: return {"hand.raised", Tint::orange, false};
        case Kind::other: break;
    }
    // Reached for `other`, which still offers a retry.
    return {"exclamationmark.triangle", Tint::secondary, true};
}

std::optional<std::string> PageErrorLook::actionTitle() const {
    if (!offersRetry) return std::nullopt;
    return tr("Try Again");
}

std::string PageErrorLook::detailsText(const PageError& error) {
    // Code 39 of g-io-error-quark gives "g-io-error-quark 39", with the engine's message on the
    // line below.
    return trFormat("%s %s\n%s", {error.domain, std::to_string(error.code), error.detail});
}

}  // namespace quarn
