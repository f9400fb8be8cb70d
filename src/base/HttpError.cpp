/*
 * Turns an error kind into a short label for diagnostics; the labels are string literals, so the
 * returned view never dangles.
 */
#include "base/HttpError.hpp"

namespace quarn {

std::string_view HttpError::kindName(Kind kind) {
    switch (kind) {
    case Kind::InvalidUrl: return "invalid URL";
    case Kind::UnsupportedScheme: return "unsupported scheme";
    case Kind::InvalidRequest: return "invalid request";
    case Kind::ConnectTimeout: return "connect timeout";
    case Kind::IdleTimeout: return "idle timeout";
    case Kind::TotalTimeout: return "total timeout";
    case Kind::TooLarge: return "too large";
    case Kind::Cancelled: return "cancelled";
    case Kind::TooManyRedirects: return "too many redirects";
    case Kind::RedirectRefused: return "redirect refused";
    case Kind::AddressRefused: return "address refused";
    case Kind::Tls: return "TLS";
    case Kind::Network: return "network";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new kind lacks its case.
    return "network";
}

}  // namespace quarn
