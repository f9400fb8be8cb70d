#pragma once

#include <string>
#include <string_view>

namespace quarn {

// Why an HTTP exchange produced no response. `message` is technical text (often
// libcurl's own) for diagnostics; callers map `kind` to their own user-facing text.
struct HttpError {
    enum class Kind {
        InvalidUrl,         // the URL text does not parse
        UnsupportedScheme,  // not http or https (also a redirect target); nothing was sent
        InvalidRequest,     // bad method text or header field
        ConnectTimeout,     // no connection (including the TLS handshake) in time
        IdleTimeout,        // connected, but no data moved for too long
        TotalTimeout,       // the whole exchange, redirects included, took too long
        TooLarge,           // the body passed the byte cap; the transfer was cut off
        Cancelled,
        TooManyRedirects,
        RedirectRefused,    // the caller's redirect check said no
        AddressRefused,     // the caller's peer check refused the address; nothing was sent
        Tls,                // certificate or handshake failure
        Network,            // anything else from the connection (refused, reset, DNS, …)
    };

    Kind kind = Kind::Network;
    std::string message;

    bool isTimeout() const {
        return kind == Kind::ConnectTimeout || kind == Kind::IdleTimeout || kind == Kind::TotalTimeout;
    }

    static std::string_view kindName(Kind kind);

    friend bool operator==(const HttpError&, const HttpError&) = default;
};

}  // namespace quarn
