#pragma once

#include <optional>
#include <utility>

#include "windows/WorkspaceFavorite.hpp"

#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/popovermenu.h>

#include <vector>

namespace quarn {

class BrowserWindowState;

// The active workspace's favorite sites as a grid of tiles (columns at least
// 54 points wide). A click opens the site in the selected tab, or with Ctrl
// held in a new tab; a tile's menu opens it in a new tab or removes it.
class FlowFavorites : public Gtk::FlowBox {
public:
    static constexpr int minimumColumnWidth = 54;

    FlowFavorites(std::vector<WorkspaceFavorite> favorites, BrowserWindowState& state);

    const std::vector<WorkspaceFavorite>& favorites() const { return favorites_; }
    // The tiles in order.
    std::vector<Gtk::Button*> tiles() const;
    // What a click on the tile does, with or without Ctrl held.
    void click(size_t index, bool withControl);
    // The tile's menu entries.
    void openInNewTab(size_t index);
    void removeFavorite(size_t index);
    // The favorite's menu, pointing at `x`, `y` in its tile (its centre when not given),
    // made the first time it opens; what a secondary click shows.
    void openMenu(size_t index, std::optional<std::pair<double, double>> at = std::nullopt);

private:
    std::vector<WorkspaceFavorite> favorites_;
    BrowserWindowState& state_;
};

}  // namespace quarn
