/*
 * Turns failures of backend calls into BackendError values. An answer with an error status takes
 * its kind from the status, and its code and message from the JSON envelope in the body or, when
 * the body does not decode, from a generic text. A transport failure has no answer behind it, so
 * its status is 0 and its kind is offline or timeout. The client's own messages go through tr,
 * while the backend's are passed on as received.
 */
#include "account/BackendError.hpp"

#include "account/BackendClient.hpp"
#include "base/I18n.hpp"
#include "base/Json.hpp"
#include "base/LocaleFormat.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quarn {

namespace {

using Kind = BackendError::Kind;

std::string unreachableMessage() { return tr("The server cannot be reached. Check the internet connection."); }

Kind kindForStatus(int64_t status) {
    if (status == 401) return Kind::unauthenticated;
    if (status == 429) return Kind::rateLimited;
    // Any other status lands here, so a 403 and a 503 share this kind and differ only in status,
    // code and message.
    return Kind::server;
}

std::optional<BackendClient::ErrorEnvelope> decodeEnvelope(std::string_view body) {
    try {
        return BackendClient::ErrorEnvelope::fromJson(json::parse(body));
    } catch (const JsonError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        // The JSON library's own exceptions count as "no envelope" too, so an HTML error page
        // leads to the generic message instead of a throw.
        return std::nullopt;
    }
}

// Retry-After as delay-seconds: digits only. An HTTP date, a fraction, a sign or
// "inf" gives none.
std::optional<double> retryAfterHeader(const HttpHeaders& headers) {
    const auto value = headers.get("Retry-After");
    // all_of is true for an empty range and strtod reads empty text as 0, so without this test a
    // blank header would become a delay of 0 seconds.
    if (!value || value->empty()) return std::nullopt;
    if (!std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    const double seconds = std::strtod(value->c_str(), nullptr);
    // Digits alone can still overflow: a run of 400 nines makes strtod return infinity.
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

}  // namespace

BackendError BackendError::badURL() {
    return {Kind::invalidResponse, "bad_url", tr("The request could not be built."), 0, std::nullopt};
}

BackendError BackendError::invalidResponse(int64_t status) {
    return {Kind::invalidResponse, "invalid_response", tr("The server sent an unreadable answer."), status,
            std::nullopt};
}

BackendError backendErrorFromHTTP(int64_t status, std::string_view body, const HttpHeaders& headers) {
    BackendError error;
    error.kind = kindForStatus(status);
    error.status = status;
    if (auto envelope = decodeEnvelope(body)) {
        error.code = std::move(envelope->error.code);
        error.message = std::move(envelope->error.message);
        error.retryAfter = envelope->error.retryAfter;
    } else {
        error.code = "http_" + std::to_string(status);
        error.message = fillFormat(tr("The server answered with an error (%d)."), {formatCount(status)});
    }
    // This tests presence, not value: an envelope delay of 0 stays 0 even when the header says 30.
    if (!error.retryAfter) error.retryAfter = retryAfterHeader(headers);
    return error;
}

BackendError backendErrorFromTransport(const HttpError& error) {
    using HttpKind = HttpError::Kind;
    switch (error.kind) {
    case HttpKind::Network:
    case HttpKind::Tls:
        return {Kind::offline, "offline", unreachableMessage(), 0, std::nullopt};
    case HttpKind::ConnectTimeout:
    case HttpKind::IdleTimeout:
    case HttpKind::TotalTimeout:
        return {Kind::timeout, "timeout", tr("The server took too long to answer."), 0, std::nullopt};
    case HttpKind::InvalidUrl:
    case HttpKind::UnsupportedScheme:
    case HttpKind::InvalidRequest:
    case HttpKind::TooLarge:
    case HttpKind::Cancelled:
    case HttpKind::TooManyRedirects:
    case HttpKind::RedirectRefused:
    case HttpKind::AddressRefused:
        break;
    }
    return {Kind::offline, "network", unreachableMessage(), 0, std::nullopt};
}

}  // namespace quarn
