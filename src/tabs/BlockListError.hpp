#pragma once

#include "base/HttpError.hpp"

#include <optional>
#include <string>

namespace quarn {

// Why a block list could not be downloaded.
struct BlockListError {
    enum class Kind {
        invalidConfiguration,  // the address is refused before any request
        unreachable,           // an answer came, but not a usable list
        transport,             // the exchange itself failed; `transportError` says how
    };

    Kind kind = Kind::unreachable;
    std::string message;  // the text carried by invalidConfiguration and unreachable
    std::optional<HttpError> transportError;

    // "Lists must be downloaded over HTTPS."
    static BlockListError httpsRequired();
    // "The list could not be downloaded."
    static BlockListError listUnavailable();
    static BlockListError transportFailed(HttpError error);

    // The text shown to the user.
    std::string description() const;

    bool operator==(const BlockListError&) const = default;
};

}  // namespace quarn
