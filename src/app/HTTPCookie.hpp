#pragma once

#include "base/Dates.hpp"

#include <optional>
#include <string>

namespace quarn {

// One cookie of a profile's cookie store, as page information lists it.
struct HTTPCookie {
    std::string name;
    std::string value;
    std::string domain;  // as stored, possibly with a leading "."
    std::string path;
    std::optional<Date> expires;  // none for a session cookie
    bool secure = false;
    bool httpOnly = false;

    bool operator==(const HTTPCookie&) const = default;
};

}  // namespace quarn
