/*
 * Filters the downloads for a window's list and derives the state of the toolbar button and its
 * progress ring. The list respects the private filter, whereas the button and ring count running
 * items from the list they are given. Both the active state and the ring rest on the same count,
 * so a running download lights the button and draws the ring together.
 */
#include "windows/presenters/DownloadsListContent.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "tabs/DownloadManager.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {

using Kind = DownloadItem::State::Kind;

// A download that has just begun would otherwise draw no visible arc.
constexpr double kSmallestRing = 0.03;

}  // namespace

std::vector<DownloadsListContent::ItemPtr> DownloadsListContent::listedItems(const std::vector<ItemPtr>& items,
                                                                             bool showPrivate) {
    std::vector<ItemPtr> listed;
    listed.reserve(items.size());
    for (const auto& item : items)
        if (item && (showPrivate || !item->isPrivate)) listed.push_back(item);
    return listed;
}

// Dereferences each item without a null test, so it expects the output of listedItems(), which
// drops null pointers.
bool DownloadsListContent::canClear(const std::vector<ItemPtr>& listed) {
    return std::ranges::any_of(
        listed, [](const ItemPtr& item) { return !item->is(Kind::inProgress) && !item->is(Kind::paused); });
}

size_t DownloadsListContent::inProgressCount(const std::vector<ItemPtr>& items) {
    return static_cast<size_t>(
        std::ranges::count_if(items, [](const ItemPtr& item) { return item && item->is(Kind::inProgress); }));
}

bool DownloadsListContent::isButtonActive(bool downloadsVisible, const std::vector<ItemPtr>& items) {
    return downloadsVisible || inProgressCount(items) > 0;
}

std::optional<double> DownloadsListContent::ringFraction(const DownloadManager& manager) {
    return ringFraction(inProgressCount(manager.items()), manager.overallProgress());
}

// The count decides between no ring and some ring, the progress only its length: one running item
// at 0.01 gives 0.03, and 1.2 gives 1.
std::optional<double> DownloadsListContent::ringFraction(size_t inProgress, double overallProgress) {
    if (inProgress == 0) return std::nullopt;
    // NaN would survive the clamp; as zero it becomes the smallest ring.
    if (std::isnan(overallProgress)) overallProgress = 0;
    return std::clamp(overallProgress, kSmallestRing, 1.0);
}

std::string DownloadsListContent::accessibilityValue(size_t inProgress) {
    if (inProgress == 0) return {};
    return fillFormat(tr("%d in progress"), {formatCount(static_cast<int64_t>(inProgress))});
}

}  // namespace quarn
