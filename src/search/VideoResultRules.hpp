#pragma once

#include "base/Dates.hpp"
#include "base/Url.hpp"
#include "search/VideoResult.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarn {

// What the video card and the player sheet show of one result, apart from drawing.
namespace VideoResultRules {

// The address the card and the sheet open, copy and share; none when the
// result's address is unusable (then the card has no menu and does nothing on click).
std::optional<Url> pageAddress(const VideoResult& video);
// The thumbnail's address, or none.
std::optional<std::string> thumbnailAddress(const VideoResult& video);
// The result has an embed address to play in place (the hover button, "Preview Here").
bool hasEmbed(const VideoResult& video);

// "title, YouTube, channel, 4:05", leaving out what is absent.
std::string accessibilityLabel(const VideoResult& video);
// The channel and the publication label, joined by " · "; none when both are absent.
std::optional<std::string> metaLine(const VideoResult& video, Date now);
// The sheet's line under the title: the platform and the channel.
std::string sheetSubtitle(const VideoResult& video);

enum class MenuEntry { open, openInNewTab, previewHere, separator, copyLink, share };
// The card's context menu in order; empty when there is no page address.
std::vector<MenuEntry> menuEntries(const VideoResult& video);
// The label of an entry ("" for the separator).
std::string menuTitle(MenuEntry entry);

}  // namespace VideoResultRules

}  // namespace quarn
