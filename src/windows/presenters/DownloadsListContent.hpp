#pragma once

#include "tabs/DownloadItem.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class DownloadManager;

// What the downloads button and its list show over the download manager.
// Headless, so that the rules are checked without GTK.
struct DownloadsListContent {
    using ItemPtr = std::shared_ptr<DownloadItem>;

    // The manager's items in their order (newest first); a normal window
    // leaves out the downloads of private windows.
    static std::vector<ItemPtr> listedItems(const std::vector<ItemPtr>& items, bool showPrivate);
    // "Clear" is disabled when every listed item is running or paused, and
    // so also when nothing is listed.
    static bool canClear(const std::vector<ItemPtr>& listed);

    // Running downloads of every window, private ones included; paused ones do not count.
    static size_t inProgressCount(const std::vector<ItemPtr>& items);
    // The button is active while its popover is open or anything runs.
    static bool isButtonActive(bool downloadsVisible, const std::vector<ItemPtr>& items);
    // How much of the ring is drawn: the overall progress, at least 3 %, and
    // no ring at all while nothing runs.
    static std::optional<double> ringFraction(const DownloadManager& manager);
    static std::optional<double> ringFraction(size_t inProgress, double overallProgress);
    // "%d in progress", or the empty text while nothing runs.
    static std::string accessibilityValue(size_t inProgress);
};

}  // namespace quarn
