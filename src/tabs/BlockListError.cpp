/*
 * Builds the block list errors and their user texts; each factory fills either the message or the
 * transport error, and the description picks by kind.
 */
#include "tabs/BlockListError.hpp"

#include "base/I18n.hpp"

namespace quarn {

BlockListError BlockListError::httpsRequired() {
    return {Kind::invalidConfiguration, tr("Lists must be downloaded over HTTPS."), std::nullopt};
}

BlockListError BlockListError::listUnavailable() {
    return {Kind::unreachable, tr("The list could not be downloaded."), std::nullopt};
}

BlockListError BlockListError::transportFailed(HttpError error) {
    return {Kind::transport, {}, std::move(error)};
}

std::string BlockListError::description() const {
    switch (kind) {
    case Kind::invalidConfiguration:
        return message;
    case Kind::unreachable:
        // The message is wrapped, not shown alone: "The endpoint could not be reached: The list
        // could not be downloaded."
        return trFormat("The endpoint could not be reached: %s", {message});
    case Kind::transport:
        return transportError ? transportError->message : std::string();
    }
    return message;
}

}  // namespace quarn
