#pragma once

#include "base/Dates.hpp"
#include "sync/DeviceTabs.hpp"
#include "sync/RemoteTab.hpp"
#include "sync/SyncCoordinator.hpp"
#include "windows/presenters/KeyedRows.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace quarn {

class BrowserServices;
class BrowserWindowState;

// What the other-devices panel shows: the signed-out notice, one flat list of
// device headers and tab rows (first every device's open tabs, then every
// device's recently closed tabs, so a device may be listed twice), or an empty
// state whose message follows the sync phase. Read afresh at every change of
// the library revision, the account's session and the sync phase.
struct OtherDevicesPanelContent {
    enum class State { signedOut, list, empty };

    struct Row {
        // A header row has no tab.
        bool isHeader = true;
        bool closedSection = false;
        std::string deviceID;
        // Headers: the platform symbol, the device's title and the relative time.
        std::string symbol;
        std::string title;
        std::string time;
        // Tab rows: the tab and its position in the device's list, which is
        // its identity (the same address twice gives two rows).
        RemoteTab tab;
        size_t index = 0;

        KeyedRow keyed() const;
    };

    State state = State::signedOut;
    std::vector<Row> rows;
    std::string emptyMessage;  // for the empty state

    std::vector<KeyedRow> keyedRows() const;

    // Chooses what to show. Signed out, the device lists are not looked at.
    static OtherDevicesPanelContent make(bool signedIn, const std::vector<DeviceTabs>& open,
                                         const std::vector<DeviceTabs>& closed, const SyncCoordinator::Phase& phase,
                                         Date now);
    // Reads the account, the library and the phase of the hub; the device lists
    // only while signed in, this device's own records left out.
    static OtherDevicesPanelContent load(BrowserServices& services, Date now);

    // "desktopcomputer" for computers ("macos", "linux"), "ipad" for "ipados",
    // "iphone" for anything else; the comparison is exact.
    static std::string platformSymbol(const std::string& platform);
    // The empty state's message for the phase.
    static std::string phaseMessage(const SyncCoordinator::Phase& phase);
    // The tab's title, else its address text.
    static std::string tabTitle(const RemoteTab& tab);
    // The host of the tab's address, else the address text itself.
    static std::string tabSubtitle(const RemoteTab& tab);

    // ---- Actions
    // Opens the tab's address in a new selected tab; an unreadable address does nothing.
    static void open(BrowserWindowState& state, const RemoteTab& tab);
    static void copyLink(BrowserWindowState& state, const RemoteTab& tab);
};

}  // namespace quarn
