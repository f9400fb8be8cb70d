#pragma once

#include "base/HttpError.hpp"
#include "base/HttpHeaders.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The one failure value of every call to the backend: an error answer of the
// backend, an answer that could not be read, or a transport failure.
struct BackendError {
    enum class Kind { offline, timeout, server, unauthenticated, rateLimited, invalidResponse };

    Kind kind = Kind::server;
    std::string code;     // the backend's own code, or one of the client's ("offline", "http_503", …)
    std::string message;  // for the user; also the error's description
    int64_t status = 0;   // HTTP status; 0 when no answer was involved
    std::optional<double> retryAfter;  // seconds

    const std::string& description() const { return message; }

    // The path could not be made into an address; nothing was sent.
    static BackendError badURL();
    // An answer that could not be read; status 0 when there was no HTTP answer.
    static BackendError invalidResponse(int64_t status);

    // A retryAfter of 0 is not the same as none.
    friend bool operator==(const BackendError&, const BackendError&) = default;
};

// For an answer whose status is outside 200 to 299: the backend's error envelope
// when the body is one, else a generic error naming the status. The delay is the
// envelope's, else a Retry-After header of whole seconds.
BackendError backendErrorFromHTTP(int64_t status, std::string_view body, const HttpHeaders& headers);

// For a transport failure other than a cancellation: no connection, name lookup
// and TLS failures are "offline", time-outs "timeout", anything else "network".
BackendError backendErrorFromTransport(const HttpError& error);

}  // namespace quarn
