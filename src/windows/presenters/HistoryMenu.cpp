/*
 * Prepares the engine's back and forward lists for display as short menus with the nearest page on
 * top, and clears tab state that would cover the chosen page.
 */
#include "windows/presenters/HistoryMenu.hpp"

#include "tabs/BrowserTab.hpp"

#include <algorithm>

namespace quarn {

std::vector<BackForwardItem> HistoryMenu::backItems(std::vector<BackForwardItem> backList) {
    // Reversed before the cut, which would otherwise keep the oldest pages: of 20 entries, numbers
    // 20 down to 6 remain.
    std::reverse(backList.begin(), backList.end());
    return entries(backList);
}

std::vector<BackForwardItem> HistoryMenu::forwardItems(std::vector<BackForwardItem> forwardList) {
    return entries(forwardList);
}

std::vector<BackForwardItem> HistoryMenu::entries(const std::vector<BackForwardItem>& items) {
    const size_t count = std::min(items.size(), entryLimit);
    return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::string HistoryMenu::entryTitle(const BackForwardItem& item) {
    return item.title.empty() ? item.address : item.title;
}

void HistoryMenu::prepareToGo(BrowserTab& tab) {
    tab.error = std::nullopt;
    tab.readerArticle = nullptr;
}

}  // namespace quarn
