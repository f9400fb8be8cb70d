#include "windows/BrowserWindowState.hpp"

namespace quarn {

// Command dispatch is being built; until then no command is available.
bool BrowserWindowState::canPerformCommand(CommandID) const { return false; }

void BrowserWindowState::performCommand(CommandID command) {
    if (!canPerformCommand(command)) return;
}

}  // namespace quarn
