#pragma once

#include <string>

namespace quarn {

// A page as the assistant sees it.
struct PageContext {
    std::string title;  // the tab's display title
    std::string url;    // the address as text; empty when the tab has none
    std::string text;   // the readable text as the page script returned it

    bool operator==(const PageContext&) const = default;
};

}  // namespace quarn
