#pragma once

#include "base/Uuid.hpp"
#include "windows/CommandID.hpp"

#include <string>
#include <variant>

namespace quarn {

// One row of the command palette and what choosing it does.
struct PaletteItem {
    struct RunCommand {
        CommandID command;
        bool operator==(const RunCommand&) const = default;
    };
    struct SelectTab {
        Uuid tabID;
        bool operator==(const SelectTab&) const = default;
    };
    // Opens the text as typed input (bookmark, history and address rows).
    struct OpenURL {
        std::string text;
        bool operator==(const OpenURL&) const = default;
    };
    // Opens the text as typed input (the row of a search).
    struct Search {
        std::string text;
        bool operator==(const Search&) const = default;
    };
    struct SelectWorkspace {
        Uuid workspaceID;
        bool operator==(const SelectWorkspace&) const = default;
    };
    using Action = std::variant<RunCommand, SelectTab, OpenURL, Search, SelectWorkspace>;

    Uuid id = Uuid::random();  // new for every row built
    std::string symbol;
    std::string title;
    std::string subtitle;
    std::string trailing;  // a key combination or a workspace name
    Action action;
};

}  // namespace quarn
