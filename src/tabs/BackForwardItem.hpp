#pragma once

#include <string>

namespace quarn {

// An entry of a page's back/forward list as the engine gives it.
struct BackForwardItem {
    std::string title;
    std::string address;  // the full address text
    // Steps from the current page: negative backwards, positive forwards.
    int offset = 0;

    bool operator==(const BackForwardItem&) const = default;
};

}  // namespace quarn
