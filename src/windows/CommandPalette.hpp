#pragma once

#include "design/VeruCommandItem.hpp"
#include "windows/PaletteItem.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class BrowserWindowState;

// Whether every blank-separated piece of the query occurs in the candidate,
// case folded; an empty query matches everything.
bool paletteMatches(std::string_view candidate, std::string_view query);

// The rows for the field's text, in source order: other tabs, available
// commands, other workspaces, bookmarks, history and the typed input itself.
// A leading ">" asks for commands (and workspaces) only, "@" for tabs only,
// "#" for bookmarks only.
std::vector<PaletteItem> makePaletteItems(std::string_view fieldText, const BrowserWindowState& window);

// The design-system rows for the items; a row's id is "<index>|<title>|<subtitle>".
std::vector<VeruCommandItem> paletteRows(const std::vector<PaletteItem>& items);
// The index written at the start of a row id; none when it is not a decimal number.
std::optional<size_t> paletteRowIndex(std::string_view rowID);

// What the palette over a window does, apart from drawing: the field's text,
// the highlighted row, the rows of the latest build and the running of a
// chosen row. The view rebuilds the rows whenever it draws.
class CommandPalette {
public:
    explicit CommandPalette(std::weak_ptr<BrowserWindowState> window);

    std::string query;
    int selection = 0;

    // The palette appears: the field starts with the window's prefill text.
    void show();
    // Builds the rows for the current query and keeps them for runItem.
    std::vector<VeruCommandItem> rows();
    const std::vector<PaletteItem>& items() const { return items_; }

    // Performs the item at the index of the row's id; nothing for a row of
    // another build.
    void runItem(const VeruCommandItem& row);
    // Dismisses the palette, then carries the action out.
    void perform(const PaletteItem& item);
    // Hides the palette and gives the keyboard back to the page.
    void dismiss();

private:
    std::weak_ptr<BrowserWindowState> window_;
    std::vector<PaletteItem> items_;
};

}  // namespace quarn
