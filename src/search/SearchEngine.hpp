#pragma once

#include "base/Json.hpp"

#include <string>

namespace quarn {

// A search engine: an address template in which "%s" stands for the encoded query.
struct SearchEngine {
    std::string id;
    std::string name;
    std::string urlTemplate;  // "template" (a C++ keyword), stored under that key
    std::string shortcut;   // typed before a query to pick the engine

    // Whether a custom engine may be offered: the template holds "%s", with
    // "x" in its place it is an http or https address with a host, and the
    // name is not blank (blanks and tabs trimmed, line breaks kept).
    bool isValid() const;

    // All four keys are required; other keys are ignored.
    static SearchEngine fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const SearchEngine&) const = default;
};

}  // namespace quarn
