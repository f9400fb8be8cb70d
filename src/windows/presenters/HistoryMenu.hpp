#pragma once

#include "tabs/BackForwardItem.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace quarn {

class BrowserTab;

// The menus of the back and forward buttons.
struct HistoryMenu {
    static constexpr size_t entryLimit = 15;

    // The back list as the engine gives it (oldest first), turned nearest first.
    static std::vector<BackForwardItem> backItems(std::vector<BackForwardItem> backList);
    // The forward list as the engine gives it (next page first).
    static std::vector<BackForwardItem> forwardItems(std::vector<BackForwardItem> forwardList);
    // The first entryLimit items, in order.
    static std::vector<BackForwardItem> entries(const std::vector<BackForwardItem>& items);
    // The page title, else the address.
    static std::string entryTitle(const BackForwardItem& item);
    // Before going to a chosen entry the reader and an error page are left.
    static void prepareToGo(BrowserTab& tab);
};

}  // namespace quarn
