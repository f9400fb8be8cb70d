/*
 * Turns one video result into the texts, addresses and menu entries shown for it. pageAddress
 * decides whether there is a menu at all, and hasEmbed whether that menu offers a preview. The
 * text functions append optional parts only when they are present. Everything is worked out from
 * the arguments on each call, and no state is kept.
 */
#include "search/VideoResultRules.hpp"

#include "base/I18n.hpp"
#include "search/PublishedDate.hpp"
#include "search/SearchActions.hpp"

namespace quarn::VideoResultRules {

std::optional<Url> pageAddress(const VideoResult& video) { return usableResultAddress(video.url); }

// A missing thumbnail and one that does not parse both give none. Otherwise the result is the
// parsed address written out again, which may differ from the text received.
std::optional<std::string> thumbnailAddress(const VideoResult& video) {
    if (!video.thumbnail) return std::nullopt;
    auto address = Url::parse(*video.thumbnail);
    if (!address) return std::nullopt;
    return address->absoluteString();
}

// An empty string counts as no embed.
bool hasEmbed(const VideoResult& video) { return video.embedURL && !video.embedURL->empty(); }

std::string accessibilityLabel(const VideoResult& video) {
    std::string label = video.title + ", " + video.platformName();
    if (video.channel) label += ", " + *video.channel;
    if (auto duration = video.durationText()) label += ", " + *duration;
    return label;
}

std::optional<std::string> metaLine(const VideoResult& video, Date now) {
    std::string line;
    if (video.channel) line = *video.channel;
    if (auto published = publishedLabel(video.publishedDate, now)) {
        // Tests the line, not whether a channel is set, so an empty channel name leaves no leading
        // dot.
        if (!line.empty()) line += " · ";
        line += *published;
    }
    if (line.empty()) return std::nullopt;
    return line;
}

std::string sheetSubtitle(const VideoResult& video) {
    std::string line = video.platformName();
    if (video.channel) line += " · " + *video.channel;
    return line;
}

std::vector<MenuEntry> menuEntries(const VideoResult& video) {
    if (!pageAddress(video)) return {};
    std::vector<MenuEntry> entries{MenuEntry::open, MenuEntry::openInNewTab};
    // Added before the divider, so that it stays in the group of opening commands.
    if (hasEmbed(video)) entries.push_back(MenuEntry::previewHere);
    entries.insert(entries.end(), {MenuEntry::separator, MenuEntry::copyLink, MenuEntry::share});
    return entries;
}

std::string menuTitle(MenuEntry entry) {
    switch (entry) {
        case MenuEntry::open: return tr("Open");
        case MenuEntry::openInNewTab: return tr("Open in New Tab");
        case MenuEntry::previewHere: return tr("Preview Here");
        case MenuEntry::separator: return {};
        case MenuEntry::copyLink: return tr("Copy Link");
        case MenuEntry::share: return tr("Share…");
    }
    return {};
}

}  // namespace quarn::VideoResultRules
