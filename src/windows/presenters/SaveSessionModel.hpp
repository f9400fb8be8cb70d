#pragma once

#include "base/Dates.hpp"

#include <string>
#include <string_view>

namespace quarn {

class BrowserWindowState;
class SessionStore;
struct SessionSnapshot;

// What the save-session sheet of a window shows and does, without its widgets.
class SaveSessionModel {
public:
    // "Session of " and the moment in the abbreviated date and short time styles.
    static std::string proposedName(Date now);
    // How many windows and tabs a snapshot holds, as the sheet says it.
    static std::string countsText(const SessionSnapshot& snapshot);
    // Stores the snapshot under `name` (the store names a blank one), tells
    // the outcome in the window's toast and closes the sheet.
    static void save(BrowserWindowState& state, SessionStore& store, std::string_view name,
                     const SessionSnapshot& snapshot);
};

}  // namespace quarn
