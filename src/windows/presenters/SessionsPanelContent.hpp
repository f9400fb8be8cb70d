#pragma once

#include "windows/NamedSession.hpp"
#include "windows/TabSnapshot.hpp"
#include "windows/presenters/KeyedRows.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class SessionStore;
struct SessionSnapshot;

// What the sessions panel lists: the named sessions, newest first, then the
// window's recently closed tabs; read again after a deletion and at every
// change of the window's sheet.
struct SessionsPanelContent {
    struct Row {
        std::optional<NamedSession> session;  // else a closed tab
        std::optional<TabSnapshot> closedTab;

        KeyedRow keyed() const;
        // The session's name, else "Untitled session".
        std::string title() const;
        // "%d tabs · %@" with the abbreviated date and short time.
        std::string detail() const;
    };

    bool isPrivate = false;
    bool hasSessions = false;
    bool hasClosedTabs = false;
    std::vector<Row> rows;

    std::vector<KeyedRow> keyedRows() const;

    static SessionsPanelContent load(const SessionStore& store, const std::vector<TabSnapshot>& recentlyClosed,
                                     bool isPrivate);
    // Reads the session's file again and hands its snapshot to `open` (which opens
    // a window for each saved window with tabs); a file gone or damaged since the
    // list was read does nothing. Whether the snapshot was handed on.
    static bool restore(const SessionStore& store, const NamedSession& session,
                        const std::function<void(const SessionSnapshot&)>& open);
    // The title of a closed tab's row: its title, else its address, else nothing.
    static std::string closedTabTitle(const TabSnapshot& tab);
};

}  // namespace quarn
