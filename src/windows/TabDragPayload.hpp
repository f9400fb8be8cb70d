#pragma once

#include "base/Uuid.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class BrowserTab;
class BrowserWindowState;

// The plain-text item a dragged tab carries, in the strip and in the sidebar
// alike: the tab's id as upper-case UUID text.
std::string tabDragPayload(const BrowserTab& tab);

// The tab id a dropped text names; nothing for text that is not a UUID.
std::optional<Uuid> parseTabDragPayload(std::string_view text);

// A drop of plain-text items on a tab chip (`target` is its tab) or on the
// strip outside any chip (no target). The first text must name a tab; the
// window then moves that tab before the target, or to the end. Returns
// whether the drop is accepted: false, and nothing changes, without text or
// when it is not a UUID. A UUID of no tab of this window is accepted and
// changes nothing.
bool dropTabPayload(BrowserWindowState& state, const std::vector<std::string>& texts,
                    const std::optional<Uuid>& target);

}  // namespace quarn
