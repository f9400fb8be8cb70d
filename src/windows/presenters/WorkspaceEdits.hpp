#pragma once

#include "base/Uuid.hpp"
#include "windows/Workspace.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The workspace switcher's edits, each a new list for
// BrowserWindowState::applyWorkspaces built from the current one; the
// workspace concerned is found by id. Nothing means nothing is applied.
struct WorkspaceEdits {
    // The symbols the icon menu offers, in menu order.
    static std::span<const std::string_view> iconSymbols();
    // The number of palette colours the colour menu offers.
    static constexpr int colorCount = 6;
    // The colour menus' entry for palette colour `number` (from 1): "Color 3".
    static std::string colorTitle(int number);

    // The draft without spaces and tabs at either end; a blank result keeps the name.
    static std::optional<std::vector<Workspace>> rename(const std::vector<Workspace>& list, const Uuid& id,
                                                        std::string_view draft);
    static std::optional<std::vector<Workspace>> setSymbol(const std::vector<Workspace>& list, const Uuid& id,
                                                           std::string_view symbol);
    static std::optional<std::vector<Workspace>> setColor(const std::vector<Workspace>& list, const Uuid& id,
                                                          int colorIndex);
    // Exchanges the workspace with its neighbour `offset` (−1 or +1) places away.
    static std::optional<std::vector<Workspace>> move(const std::vector<Workspace>& list, const Uuid& id, int offset);
    // Removes the workspace; never the last one.
    static std::optional<std::vector<Workspace>> remove(const std::vector<Workspace>& list, const Uuid& id);
    // Removes the favorites with `favoriteID` from the workspace, keeping the others' order.
    static std::optional<std::vector<Workspace>> removeFavorite(const std::vector<Workspace>& list,
                                                                const Uuid& workspaceID, const Uuid& favoriteID);

    // Whether the chip menu's entries are enabled.
    static bool canMoveLeft(const std::vector<Workspace>& list, const Uuid& id);
    static bool canMoveRight(const std::vector<Workspace>& list, const Uuid& id);
    static bool canDelete(const std::vector<Workspace>& list);
};

}  // namespace quarn
