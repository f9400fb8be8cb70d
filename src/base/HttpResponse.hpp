#pragma once

#include "base/HttpError.hpp"
#include "base/HttpHeaders.hpp"

#include <expected>
#include <string>

namespace quarn {

// The final response of an exchange (after any redirects followed).
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    std::string body;      // raw bytes, content coding already removed
    std::string finalUrl;  // URL that gave this response
};

using HttpResult = std::expected<HttpResponse, HttpError>;

}  // namespace quarn
