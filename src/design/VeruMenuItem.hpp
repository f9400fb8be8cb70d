#pragma once

#include <functional>
#include <string>

namespace quarn {

// One entry of an action menu (the actions of a peeked link, for example). How a
// menu draws destructive or disabled entries is the menu's business.
struct VeruMenuItem {
    std::string id;
    std::string title;
    std::string symbol;
    bool isDestructive = false;
    bool isEnabled = true;
    std::function<void()> action;
};

}  // namespace quarn
