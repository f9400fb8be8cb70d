/*
 * Turns the open and recently closed tabs of other devices into one flat list of rows, and opens
 * or copies a tab's address. load gathers the session, the device lists and the sync phase and
 * hands them to make, which decides between the signed-out notice, the list and the empty message.
 * keyedRows then reduces the rows to keys and contents, by which two readings can be compared.
 * Nothing is kept here between calls.
 */
#include "windows/presenters/OtherDevicesPanelContent.hpp"

#include "account/AccountService.hpp"
#include "app/BrowserServices.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Url.hpp"
#include "sync/SyncedLibrary.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowHandle.hpp"

namespace quarn {

KeyedRow OtherDevicesPanelContent::Row::keyed() const {
    // The prefix keeps the two sections of one device apart: device d1 has the headers "open:d1"
    // and "closed:d1", and its first open tab is "open:d1:0".
    const std::string section = (closedSection ? "closed:" : "open:") + deviceID;
    // The relative time is part of the content, so a header whose time text moved on counts as
    // changed while its key stays the same.
    if (isHeader) return {section, symbol + '\n' + title + '\n' + time};
    // The key goes by position: when a device's first tab goes away, the tabs after it each take
    // the key before their own, and those rows count as changed where title or address differ.
    return {section + ':' + std::to_string(index), tab.title + '\n' + tab.url};
}

std::vector<KeyedRow> OtherDevicesPanelContent::keyedRows() const {
    std::vector<KeyedRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(row.keyed());
    return out;
}

std::string OtherDevicesPanelContent::platformSymbol(const std::string& platform) {
    // This device publishes "linux": a computer, like the desktop platform.
    if (platform == "macos" || platform == "linux") return "desktopcomputer";
    if (platform == "ipados") return "ipad";
    return "iphone";
}

std::string OtherDevicesPanelContent::phaseMessage(const SyncCoordinator::Phase& phase) {
    using Case = SyncCoordinator::Phase::Case;
    // Without a default label, a compiler can warn here when a phase is added. The phases that
    // only break share the general message below the switch.
    switch (phase.kind) {
        case Case::off: return tr("Synchronization is turned off on this computer.");
        case Case::offline: return tr("You are offline. Tabs will appear when the connection is back.");
        case Case::waitingForKey: return tr("This computer is waiting to be approved by one of your other devices.");
        case Case::signedOut:
        case Case::idle:
        case Case::syncing:
        case Case::failed: break;
    }
    return tr("Open Quarn Browser on another device signed in to your account.");
}

std::string OtherDevicesPanelContent::tabTitle(const RemoteTab& tab) { return tab.title.empty() ? tab.url : tab.title; }

std::string OtherDevicesPanelContent::tabSubtitle(const RemoteTab& tab) {
    const auto address = Url::parse(tab.url);
    // An address that parses but has no host falls back to the text too, so the subtitle is not
    // left blank.
    return address && !address->host().empty() ? address->host() : tab.url;
}

OtherDevicesPanelContent OtherDevicesPanelContent::make(bool signedIn, const std::vector<DeviceTabs>& open,
                                                        const std::vector<DeviceTabs>& closed,
                                                        const SyncCoordinator::Phase& phase, Date now) {
    OtherDevicesPanelContent content;
    if (!signedIn) {
        content.state = State::signedOut;
        return content;
    }
    // Adds a device's header directly followed by its tabs. The index starts again at 0 for each
    // device and section, which the row keys rely on.
    auto addSection = [&](const DeviceTabs& device, bool closedSection) {
        // The library leaves out devices without tabs; so does the panel.
        if (device.tabs.empty()) return;
        Row header;
        header.closedSection = closedSection;
        header.deviceID = device.deviceID;
        header.symbol = platformSymbol(device.platform);
        header.title = closedSection ? trFormat("%s — recently closed", {device.deviceName}) : device.deviceName;
        header.time = formatRelativeDate(device.updatedAt, now, RelativeDateStyle::abbreviated);
        content.rows.push_back(std::move(header));
        for (size_t i = 0; i < device.tabs.size(); ++i) {
            Row row;
            row.isHeader = false;
            row.closedSection = closedSection;
            row.deviceID = device.deviceID;
            row.tab = device.tabs[i];
            row.index = i;
            content.rows.push_back(std::move(row));
        }
    };
    for (const auto& device : open) addSection(device, false);
    for (const auto& device : closed) addSection(device, true);
    // Whatever the phase: what the mirror still holds is listed.
    content.state = content.rows.empty() ? State::empty : State::list;
    // Decided by rows, not by devices: if every device given has no tabs, the phase message shows
    // as it does with no devices.
    if (content.rows.empty()) content.emptyMessage = phaseMessage(phase);
    return content;
}

OtherDevicesPanelContent OtherDevicesPanelContent::load(BrowserServices& services, Date now) {
    auto& account = services.account();
    // Signed out, make returns before it looks at the lists, so empty ones will do and the library
    // is not asked.
    if (!account.isSignedIn()) return make(false, {}, {}, services.sync().phase(), now);
    const auto session = account.session();
    const auto open = services.deviceTabs();
    // Without a session there is no device id to pass on, even though the account counts as signed
    // in.
    const auto closed = services.library().otherDevicesClosedTabs(session ? std::optional(session->deviceID)
                                                                          : std::nullopt);
    return make(true, open, closed, services.sync().phase(), now);
}

void OtherDevicesPanelContent::open(BrowserWindowState& state, const RemoteTab& tab) {
    const auto address = Url::parse(tab.url);
    if (!address) return;
    state.openTab(*address, true, nullptr, nullptr);
}

void OtherDevicesPanelContent::copyLink(BrowserWindowState& state, const RemoteTab& tab) {
    // Does nothing while the state has no window. The address goes out as it came, so a text that
    // open cannot parse can still be copied.
    if (auto* window = state.window()) window->copyText(tab.url);
}

}  // namespace quarn
