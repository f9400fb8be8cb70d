/*
 * Answers browser windows by forwarding each request to the application environment, its services
 * hub or the tab platform, so that window code needs to know only the WindowEnvironment interface.
 * It keeps almost no state of its own: settings, windows and synchronised data are read afresh on
 * each call. The environment and the platform are held by reference and must therefore outlive
 * this object. Requests for the settings window take another path, through the
 * settingsWindowShower callback.
 */
#include "app/AppWindowEnvironment.hpp"

#include "app/AppEnvironment.hpp"
#include "account/AccountService.hpp"
#include "app/BrowserServices.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncCoordinator.hpp"
#include "sync/SyncedLibrary.hpp"
#include "app/EnvironmentWindow.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/TabPlatform.hpp"

#include <sigc++/adaptors/hide.h>

namespace quarn {

AppSettings AppWindowEnvironment::settings() const { return environment_.settings(); }

bool AppWindowEnvironment::isQuitting() const { return environment_.isTerminating; }

void AppWindowEnvironment::scheduleSessionSave() { environment_.scheduleSessionSave(); }

// A window that has no state yet or any more is skipped, so the result can be shorter than the
// environment's window list; the order is kept.
std::vector<std::shared_ptr<BrowserWindowState>> AppWindowEnvironment::windowStates() const {
    std::vector<std::shared_ptr<BrowserWindowState>> states;
    for (const auto& window : environment_.windows.get())
        if (auto state = window->windowState()) states.push_back(std::move(state));
    return states;
}

std::shared_ptr<BrowserTab> AppWindowEnvironment::makeTab(std::shared_ptr<ProfileContext> profile, const Uuid& id) {
    return BrowserTab::create(std::move(profile), environment_, platform_, id);
}

std::shared_ptr<const Image> AppWindowEnvironment::cachedIcon(const std::optional<std::string>& host) const {
    return platform_.cachedIcon(host);
}

Date AppWindowEnvironment::now() const { return std::chrono::system_clock::now(); }

// Null when the environment opened no window, and also when the new window has no state to give,
// so callers must check the result.
std::shared_ptr<BrowserWindowState> AppWindowEnvironment::openWindow(const Profile& profile, bool isPrivate) {
    auto window = environment_.openWindow(profile, isPrivate, std::nullopt, std::nullopt);
    return window ? window->windowState() : nullptr;
}

void AppWindowEnvironment::setSettings(AppSettings settings) { environment_.setSettings(std::move(settings)); }

ContentBlockerService& AppWindowEnvironment::blocker() { return environment_.blocker(); }

BlockListState AppWindowEnvironment::blockLists() const { return environment_.blockLists(); }

void AppWindowEnvironment::showSettingsWindow() {
    // Until the application has set the callback, the request does nothing; calling an empty
    // std::function would throw std::bad_function_call.
    if (settingsWindowShower) settingsWindowShower(std::nullopt);
}

void AppWindowEnvironment::showAccountSettings() {
    if (settingsWindowShower) settingsWindowShower(SettingsSection::account);
}

void AppWindowEnvironment::syncNow() { environment_.services().sync().syncNow(); }

// Favourites and search history are two interfaces of the same library object. The hub owns it, so
// the pointer must not be deleted or kept beyond the hub's life.
FavoritesLibrary* AppWindowEnvironment::favorites() { return &environment_.services().library(); }

SearchHistoryLibrary* AppWindowEnvironment::searchHistory() {
    return &environment_.services().library();
}

void AppWindowEnvironment::requestSync(double delaySeconds) { environment_.services().requestSync(delaySeconds); }

bool AppWindowEnvironment::addReadingItem(const std::string& title, const std::string& url) {
    environment_.services().library().addReadingItem(title, url);
    return true;
}


LinkPreviewLoader* AppWindowEnvironment::linkPreviews() { return &environment_.linkPreviews(); }

Scheduler& AppWindowEnvironment::scheduler() { return environment_.scheduler(); }

int64_t AppWindowEnvironment::liveSyncRecordCount(const std::string& collection) {
    return environment_.services().mirror().liveRecordCount(collection);
}

// Compares addresses, not contents: another context object for the same profile does not count as
// the default one.
bool AppWindowEnvironment::isDefaultContext(const ProfileContext& context) const {
    return environment_.defaultContext().get() == &context;
}

// MARK: - The account's other devices

bool AppWindowEnvironment::isSignedIn() const { return environment_.services().account().isSignedIn(); }

std::string AppWindowEnvironment::syncStatusText() const { return environment_.services().syncStatusText(); }

std::optional<Date> AppWindowEnvironment::lastSync() const { return environment_.services().sync().lastSync.get(); }

// True only in the syncing phase itself; waiting for a key, being offline or having failed all
// count as not syncing.
bool AppWindowEnvironment::isSyncing() const {
    return environment_.services().sync().phase.get().kind == SyncCoordinator::Phase::Case::syncing;
}

std::vector<PortalDevice> AppWindowEnvironment::portalDevices() const {
    return environment_.services().portalDevices();
}

std::vector<HandoffItem> AppWindowEnvironment::incomingHandoffs() const {
    return environment_.services().incomingHandoffs();
}

bool AppWindowEnvironment::sendTabs(const std::vector<RemoteTab>& tabs, const std::string& title,
                                    const std::optional<PortalDevice>& target) {
    return environment_.services().sendTabs(tabs, title, target);
}

void AppWindowEnvironment::clearHandoff(const HandoffItem& item) { environment_.services().clearHandoff(item); }

// Hands the four connections to the caller, who must disconnect them before anything that
// `changed` refers to goes away, because a sigc::connection does not disconnect when it is
// destroyed. sigc::hide drops the new value each signal passes, since `changed` takes no argument.
// One event can touch several of these properties, so `changed` has to cope with being called
// several times in a row.
std::vector<sigc::connection> AppWindowEnvironment::watchDevices(std::function<void()> changed) {
    BrowserServices& hub = environment_.services();
    return {
        hub.libraryRevision.signalChanged().connect(sigc::hide([changed] { changed(); })),
        hub.account().session.signalChanged().connect(sigc::hide([changed] { changed(); })),
        hub.sync().phase.signalChanged().connect(sigc::hide([changed] { changed(); })),
        hub.sync().lastSync.signalChanged().connect(sigc::hide([changed] { changed(); })),
    };
}

}  // namespace quarn
