#pragma once

#include "base/Url.hpp"
#include "tabs/EngineError.hpp"

#include <optional>
#include <string>

namespace quarn {

// A failed load of a tab's page, with what the error page shows.
struct PageError {
    enum class Kind { offline, hostNotFound, timeout, tls, connection, blocked, other };

    std::optional<Url> url;  // the address whose load failed
    Kind kind = Kind::other;
    long code = 0;
    std::string domain;
    std::string detail;  // the engine's description, for the technical details

    bool operator==(const PageError&) const = default;

    // Localised texts of the error page.
    static std::string title(Kind kind);
    static std::string message(Kind kind);

    // The kind of an engine error by its domain and code. Nothing maps to
    // `blocked`: that is for navigations the browser stops itself.
    static Kind kindOf(const std::string& domain, int code);
};

// The page error of `error`; `url` defaults to the error's failing address.
PageError makePageError(const EngineError& error, const std::optional<Url>& url);

// True for failures that are no failures: a cancelled load, or one the
// browser took over (the response became a download, the address went to
// another application).
bool isIgnorableNavigationError(const EngineError& error);

}  // namespace quarn
