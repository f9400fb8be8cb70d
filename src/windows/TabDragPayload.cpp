/*
 * Writes a dragged tab's id as text, reads it back on a drop and has the window move that tab.
 */
#include "windows/TabDragPayload.hpp"

#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

namespace quarn {

std::string tabDragPayload(const BrowserTab& tab) { return tab.id.toString(); }

std::optional<Uuid> parseTabDragPayload(std::string_view text) { return Uuid::parse(text); }

bool dropTabPayload(BrowserWindowState& state, const std::vector<std::string>& texts,
                    const std::optional<Uuid>& target) {
    if (texts.empty()) return false;
    // Later texts are ignored, even when the first is not a UUID and a later one is.
    auto dragged = parseTabDragPayload(texts.front());
    if (!dragged) return false;
    state.moveTab(*dragged, target);
    return true;
}

}  // namespace quarn
