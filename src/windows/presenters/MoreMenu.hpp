#pragma once

#include "windows/CommandID.hpp"

#include <span>
#include <string>
#include <vector>

namespace quarn {

class BrowserWindowState;

// An entry of a command menu, with the command's title and whether it can run now.
struct CommandMenuEntry {
    CommandID command;
    std::string title;
    bool enabled = true;

    bool operator==(const CommandMenuEntry&) const = default;
};

// The toolbar's "…" menu: fixed groups of commands, separated by dividers.
// Unavailable commands are shown disabled, never hidden.
struct MoreMenu {
    static std::span<const std::span<const CommandID>> groups();
    // The groups' entries with their enabled states as the window has them now.
    static std::vector<std::vector<CommandMenuEntry>> entries(const BrowserWindowState& state);
    static std::string label();
};

}  // namespace quarn
