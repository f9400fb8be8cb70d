/*
 * Carries out two commands for the site in the selected tab: switching the content blocker for it,
 * and clearing its stored data after a confirmation. Both do nothing without a host, and use its
 * registrable domain where the whole site is meant. The work finishes in callbacks that remember
 * the tab from the start, so a change of selection in between does not reload a different one.
 */
#include "windows/BrowserWindowState.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Text.hpp"
#include "flow/FlowStore.hpp"
#include "library/HistoryStore.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "tabs/SafetyRules.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "windows/WindowEnvironment.hpp"

#include <algorithm>

namespace quarn {

namespace {

// The host of the tab's address, nothing without one.
std::optional<std::string> hostOf(const std::shared_ptr<BrowserTab>& tab) {
    if (!tab || !tab->url() || tab->url()->host().empty()) return std::nullopt;
    return tab->url()->host();
}

// A tab reloads only while some window still holds it.
void reloadIfOpen(const std::shared_ptr<BrowserTab>& tab) {
    // closeTab and detachTab reset `host`, so a tab closed while a callback was pending is not
    // loaded again. A tab that another window adopted has a host and does reload.
    if (tab->host.lock()) tab->reload(false);
}

}  // namespace

void BrowserWindowState::toggleBlockerForSite() {
    auto tab = selectedTab();
    auto host = hostOf(tab);
    if (!host) return;
    const std::string site = registrableDomain(*host);
    const std::string lowered = text::toLower(*host);

    // A copy, with `entries` referring into it: nothing takes effect before setSettings.
    auto settings = environment.settings();
    auto& entries = settings.blockerDisabledHosts;
    if (settings.isBlockerDisabled(*host)) {
        // Every entry that covers the host goes, also one for a sub-host.
        std::erase_if(entries, [&](const std::string& entry) {
            // On shop.news.test the entries "news.test" and "shop.news.test" both go. The dot
            // keeps an entry "ews.test" from matching. An entry left behind could keep the blocker
            // off.
            return entry == site || entry == lowered || lowered.ends_with("." + entry);
        });
        toast = fillFormat(tr("Content blocker turned on for %s."), {site});
    } else {
        entries.push_back(site);
        toast = fillFormat(tr("Content blocker turned off for %s."), {site});
    }
    // Sorted after either branch, so the stored order does not depend on the order in which sites
    // were switched.
    std::ranges::sort(entries);
    environment.setSettings(settings);

    // The tab reloads once the new rules are in force.
    environment.blocker().compile(settings, environment.blockLists(),
                                  [self = shared_from_this(), tab] { reloadIfOpen(tab); });
}

void BrowserWindowState::clearSiteData() {
    auto tab = selectedTab();
    auto host = hostOf(tab);
    auto* handle = window();
    // Without a window handle the question cannot be asked, and so nothing is removed.
    if (!host || !handle) return;
    const std::string site = registrableDomain(*host);

    WindowHandle::Alert alert;
    alert.message = fillFormat(tr("Clear all data for %s?"), {site});
    alert.informativeText = tr(
        "Cookies, cache, local storage and history entries for this site will be removed. You will be signed out of "
        "it. This cannot be undone.");
    alert.confirmTitle = tr("Clear Data");
    alert.cancelTitle = tr("Cancel");
    alert.destructive = true;

    std::weak_ptr<BrowserWindowState> weak = weak_from_this();
    // Host, site and tab are those of the moment of asking. If the tab moves on while the dialog
    // is open, the answer still applies to the site it named.
    handle->confirm(alert, [weak, host = *host, site, tab](bool confirmed) {
        if (!confirmed) return;
        if (auto state = weak.lock()) state->removeSiteData(host, site, tab);
    });
}

// Website data goes first, and the callback does the rest. Its strong pointer keeps the window,
// and with it the profile's stores, until the removal is complete, even if the window closes
// meanwhile.
void BrowserWindowState::removeSiteData(const std::string& host, const std::string& site,
                                        const std::shared_ptr<BrowserTab>& tab) {
    // Website data, history and Flow go by the whole site; permissions and zoom by the exact host.
    profile->clearSiteData(host, [self = shared_from_this(), host, site, tab](int records) {
        const int64_t entries = self->profile->history->removeDomain(site);
        // flowRevision rises only if the trail really changed, while historyRevision below rises
        // each time.
        if (self->profile->flow->change([&](FlowTrail& trail) { trail.forgetSite(site); }))
            self->flowRevision = self->flowRevision() + 1;
        self->profile->permissions->removeSite(host);
        self->historyRevision = self->historyRevision() + 1;
        self->toast = fillFormat(tr("Removed %d data records and %d history entries for %s."),
                                 {formatCount(records), formatCount(entries), site});
        // Comes last, so that the page does not load again before its old data is gone.
        reloadIfOpen(tab);
    });
}

}  // namespace quarn
