#pragma once

#include <string>
#include <vector>

namespace quarn {

// One site tile of the start page: the synchronised favorites, the active
// workspace's favorites, the frequently and recently visited sites and the
// first bookmarks. `removal` decides which removal its menu offers.
struct StartPageTile {
    enum class Removal { none, favorite, history };

    std::string title;
    std::string url;  // address text, parsed only when opened
    Removal removal = Removal::none;

    bool operator==(const StartPageTile&) const = default;
};

// The items of a tile's context menu, in the order they are listed.
enum class TileMenuItem { openInNewTab, copyLink, removeFromFavorites, addToFavorites, removeFromHistory };

// The menu of `tile`; `isFavorite` tells whether a synchronised favorite has its address.
std::vector<TileMenuItem> tileMenu(const StartPageTile& tile, bool isFavorite);
// The item's localised label.
std::string label(TileMenuItem item);

}  // namespace quarn
