/*
 * Connects the window with the tabs on the user's other devices. makePortalHost hands the Portal
 * overlay the present sync state and the callbacks through which it acts on this window. Tabs that
 * come in, singly, as a list or as a handoff, pass through webAddress before they are opened, and
 * sendVisibleTabs lets only the same two schemes out. Once tabs have been opened the overlay is
 * closed.
 */
#include "windows/BrowserWindowState.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/WindowEnvironment.hpp"

#include <algorithm>

namespace quarn {

namespace {

// Addresses that come from other devices are opened only when they are web
// pages: a synced `javascript:` address would run in the selected page, and
// `file:` would open this computer's files.
std::optional<Url> webAddress(const std::string& text) {
    auto address = Url::parse(text);
    if (!address) return std::nullopt;
    const std::string& scheme = address->scheme();  // Url keeps schemes lower-cased
    // `HTTPS:` in capitals passes too, since the comparison sees the lower-cased scheme.
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return address;
}

// Keeps the order of the tabs and drops those without a web address, so the result can be shorter
// than the input, or empty.
std::vector<Url> webAddresses(const std::vector<RemoteTab>& tabs) {
    std::vector<Url> out;
    for (const RemoteTab& tab : tabs)
        if (auto address = webAddress(tab.url)) out.push_back(std::move(*address));
    return out;
}

}  // namespace

PortalHost BrowserWindowState::makePortalHost() {
    PortalHost host;
    // Read once, here: the host carries the state of this moment, and a later state needs a new
    // host.
    host.isSignedIn = environment.isSignedIn();
    host.syncDescription = environment.syncStatusText();
    host.lastSync = environment.lastSync();
    host.isSyncing = environment.isSyncing();
    // A private window does not offer sending, and sendVisibleTabs checks for it again itself.
    host.canSend = !profile->isPrivate && host.isSignedIn;

    // Each callback holds the window weakly: Portal may outlive a step of it.
    std::weak_ptr<BrowserWindowState> weak = weak_from_this();
    // Turns an action on a window into a callback with whatever parameters the field asks for: the
    // arguments are passed on after the locked window. `self` keeps the window alive for the
    // length of the call; once the window is gone the callback does nothing.
    auto with = [weak](auto action) {
        return [weak, action](auto&&... args) {
            if (auto self = weak.lock()) action(*self, args...);
        };
    };
    host.open = with([](BrowserWindowState& self, const RemoteTab& tab, bool inNewTab) {
        self.openRemoteTab(tab, inNewTab);
    });
    host.openAll = with([](BrowserWindowState& self, const std::vector<RemoteTab>& tabs) { self.openRemoteTabs(tabs); });
    host.send = with([](BrowserWindowState& self, const std::optional<PortalDevice>& device) {
        self.sendVisibleTabs(device);
    });
    host.accept = with([](BrowserWindowState& self, const HandoffItem& item) { self.acceptHandoff(item); });
    host.decline = with([](BrowserWindowState& self, const HandoffItem& item) { self.declineHandoff(item); });
    // This callback and showAccount are set only if their command can be performed now. Otherwise
    // the field keeps its default.
    if (canPerformCommand(CommandID::syncNow))
        host.syncNow = with([](BrowserWindowState& self) { self.performCommand(CommandID::syncNow); });
    if (canPerformCommand(CommandID::showAccount))
        host.showAccount = with([](BrowserWindowState& self) {
            // The overlay closes first. In the other order closeOverlay would run on whatever the
            // command had just opened.
            self.closeOverlay();
            self.performCommand(CommandID::showAccount);
        });
    host.dismiss = with([](BrowserWindowState& self) { self.closeOverlay(); });
    return host;
}

void BrowserWindowState::openRemoteTab(const RemoteTab& tab, bool inNewTab) {
    auto address = webAddress(tab.url);
    // Anything but a web address leaves both the tabs and the overlay as they are.
    if (!address) return;
    auto selected = selectedTab();
    // Without a selected tab there is nothing to load into, so a new tab opens even if none was
    // asked for.
    if (inNewTab || !selected)
        openTab(*address, true, nullptr, nullptr);
    else
        selected->load(*address, true);
    closeOverlay();
}

void BrowserWindowState::openRemoteTabs(const std::vector<RemoteTab>& tabs) {
    const auto addresses = webAddresses(tabs);
    // Only the last tab is selected: with three addresses, i + 1 == 3 holds for i = 2 alone. The
    // selection thus moves once and does not run through all of them.
    for (size_t i = 0; i < addresses.size(); ++i) openTab(addresses[i], i + 1 == addresses.size(), nullptr, nullptr);
    closeOverlay();
}

void BrowserWindowState::sendVisibleTabs(const std::optional<PortalDevice>& device) {
    if (profile->isPrivate) return;
    std::vector<RemoteTab> sending;
    // Covers the active workspace only, pinned tabs first, and the tabs are sent in that order.
    for (const auto& tab : visibleTabs()) {
        const auto address = tab->url();
        if (!address || (address->scheme() != "http" && address->scheme() != "https")) continue;
        sending.push_back({tab->displayTitle(), address->absoluteString()});
    }
    std::string title;
    const auto spaces = workspaces();
    if (auto active = std::ranges::find(spaces, activeWorkspaceID(), &Workspace::id); active != spaces.end())
        title = active->name;

    // An empty list never reaches sendTabs, because the first condition already decides.
    if (sending.empty() || !environment.sendTabs(sending, title, device)) {
        toast = tr("There is no web page to send.");
        return;
    }
    // The number in the message stays at or below kTabLimit, even when more tabs were collected.
    const auto count = formatCount(static_cast<int64_t>(std::min(sending.size(), HandoffItem::kTabLimit)));
    if (device)
        toast = fillFormat(tr("%d tabs sent to %s. They appear there at its next synchronization."),
                           {count, device->name});
    else
        toast = fillFormat(tr("%d tabs sent to your other devices."), {count});
}

void BrowserWindowState::acceptHandoff(const HandoffItem& item) {
    const auto addresses = webAddresses(item.tabs);
    for (size_t i = 0; i < addresses.size(); ++i) openTab(addresses[i], i + 1 == addresses.size(), nullptr, nullptr);
    environment.clearHandoff(item);
    closeOverlay();
    // Counts the tabs that were opened, not those in the item: of five tabs with one that is no
    // web page, the message names four.
    toast = fillFormat(tr("%d tabs opened from %s"),
                       {formatCount(static_cast<int64_t>(addresses.size())), item.fromDeviceName});
}

void BrowserWindowState::declineHandoff(const HandoffItem& item) { environment.clearHandoff(item); }

}  // namespace quarn
