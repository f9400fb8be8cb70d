#pragma once

#include "base/Json.hpp"

#include <optional>
#include <string>

namespace quarn {

// One web page found. Addresses stay text exactly as the service sent them.
struct WebResult {
    std::string id;
    std::string title;
    std::string url;
    std::string domain;
    std::optional<std::string> favicon;
    std::string snippet;
    std::optional<std::string> publishedDate;
    std::optional<double> score;

    static WebResult fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const WebResult&) const = default;
};

}  // namespace quarn
