/*
 * Builds the account, sync mirror, library, search client and coordinator, and carries changes
 * between them. A local change is written to the mirror, then the revision rises so that views
 * read again, and a sync is requested. The coordinator's two hooks run the history, bookmark and
 * canvas bridges one after another as a chain of callbacks that ends in `done`, even when bridges
 * are missing or the hub has gone. Work that may run later reaches the hub through a weak pointer
 * to alive_, which the destructor resets before anything else.
 */
#include "app/BrowserServices.hpp"

#include "account/AccountService.hpp"
#include "account/PortalRecords.hpp"
#include "app/DiagnosticsLog.hpp"
#include "app/RemoteImageCache.hpp"
#include "app/RemoteImageLoader.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Scheduler.hpp"
#include "base/Text.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "canvas/CanvasSyncBridge.hpp"
#include "peek/LinkPreviewLoader.hpp"
#include "search/SearchClient.hpp"
#include "sync/BookmarkSyncBridge.hpp"
#include "sync/HistorySyncBridge.hpp"
#include "sync/SyncCoordinator.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"

#include <cstdio>
#include <cstdlib>

namespace quarn {

namespace {

const std::string kHandoffCollection = "handoff";
const std::string kSearchesCollection = "searches";

bool isWebAddress(const std::string& text) {
    const auto url = Url::parse(text);
    // The parsed scheme is already lower-case, whatever the text says.
    return url && (url->scheme() == "http" || url->scheme() == "https");
}

std::vector<RemoteTab> shareable(std::vector<RemoteTab> tabs) {
    for (RemoteTab& tab : tabs) tab.url = BrowserServices::shareableAddress(tab.url);
    return tabs;
}

}  // namespace

// The order of construction matters, because later services borrow earlier ones by reference: the
// library needs the mirror, the search client needs the account, and the coordinator needs both
// mirror and account. The hooks come last, when everything they reach exists.
BrowserServices::BrowserServices(Scheduler& mainThread, Scheduler& syncClock, std::optional<std::filesystem::path> root,
                                 std::shared_ptr<SecretStore> accountSecrets,
                                 std::shared_ptr<PasskeyAuthorizer> authorizer, DeviceDescription device,
                                 BackendConfiguration configuration, IsEnabled isSyncEnabled, Options options)
    : mainThread_(mainThread),
      wallClock_(std::move(options.wallClock)),
      alive_(std::make_shared<BrowserServices*>(this)) {
    // 1. and 2.
    peek_ = std::make_unique<LinkPreviewLoader>(mainThread);
    device_ = std::move(device);

    // 3. The mirror, else one in memory for this run.
    if (root) {
        const auto file = *root / "sync.sqlite";
        try {
            mirror_ = std::make_unique<SyncDatabase>(file);
        } catch (const std::exception& error) {
            // The file stays as it is; the environment tells the user that this
            // run's synchronised changes last only until quitting.
            writeDiagnosticLog("sync", "sync.sqlite could not be opened (" + std::string(error.what()) +
                                           "); synchronised data is kept in memory for this run");
            // Set only when a file was tried and failed. Without a root the mirror is in memory by
            // intent, and the flag stays false.
            mirrorFailedToOpen_ = true;
        }
    }
    // Reached both without a root and after a failed open. There is no further fallback, since the
    // library below dereferences the mirror unconditionally.
    if (!mirror_) {
        try {
            mirror_ = std::make_unique<SyncDatabase>();
        } catch (const std::exception&) {
            std::fputs("Quarn Browser cannot open even an in-memory sync database.\n", stderr);
            std::abort();
        }
    }

    // 4. to 7.
    library_ = std::make_unique<SyncedLibrary>(*mirror_, [this] { return now(); });
    // The account's callback captures this copy by value, so it does not depend on the hub's own
    // field.
    const DeviceDescription described = device_;
    account_ = std::make_unique<AccountService>(mainThread, std::move(configuration), std::move(accountSecrets),
                                                std::move(authorizer), std::move(options.backendOptions),
                                                [described] { return described; });
    // The client lives inside the account, which outlives the search client.
    std::shared_ptr<BackendClient> backend(std::shared_ptr<void>{}, &account_->backend());
    // `backend` has an empty owner: it points at the client but neither keeps it alive nor deletes
    // it. Hence the destructor must let go of the search client before the account.
    search_ = std::make_unique<SearchClient>(mainThread, std::move(backend));
    sync_ = std::make_unique<SyncCoordinator>(mainThread, syncClock, *account_, *mirror_, std::move(isSyncEnabled),
                                              [this] { return now(); });

    // 8. The three hooks, each holding the hub weakly.
    std::weak_ptr<BrowserServices*> weak = alive_;
    account_->onStateChange = [weak] {
        if (auto self = weak.lock()) (*self)->handleAccountStateChange();
    };
    sync_->captureLocalChanges = [weak](std::function<void()> done) {
        // With the hub gone, `done` is still called, so that the caller is not left waiting for an
        // answer.
        if (auto self = weak.lock()) return (*self)->captureLocalChanges(std::move(done));
        done();
    };
    sync_->applyRemoteChanges = [weak](const std::set<std::string>& changed, std::function<void()> done) {
        if (auto self = weak.lock()) return (*self)->applyRemoteChanges(changed, std::move(done));
        done();
    };
}

// Resetting alive_ first makes every later weak.lock() fail, so tasks still queued on the main
// thread do nothing to the hub. The library and the mirror go after this body, in reverse order of
// declaration, so the library never outlives the mirror it refers to.
BrowserServices::~BrowserServices() {
    alive_.reset();
    // The coordinator cancels its run before the mirror and the account go.
    sync_.reset();
    search_.reset();
    account_.reset();
}

Date BrowserServices::now() const { return wallClock_ ? wallClock_() : std::chrono::system_clock::now(); }

std::string BrowserServices::shareableAddress(const std::string& text) {
    const auto url = Url::parse(text);
    if (!url || !url->hasCredentials()) return text;
    return url->withoutUserInfo().absoluteString();
}

// MARK: - Requests from views

void BrowserServices::requestSync(double delaySeconds) {
    // The bump comes at once and not after the delay, so views show the local change without
    // waiting for the sync.
    bumpRevision();
    sync_->requestSync(delaySeconds);
}

void BrowserServices::clearSearchHistory() {
    mirror_->removeAllRecords(kSearchesCollection, secondsSince1970(now()));
    // After this call returns; the client empties its cache on its own queue.
    std::weak_ptr<BrowserServices*> weak = alive_;
    mainThread_.post([weak] {
        if (auto self = weak.lock()) (*self)->search_->clear();
    });
    // There may be no shared image loader, in which case there is no cache to empty here.
    if (auto* images = RemoteImageLoader::shared()) images->cache().removeAll();
    bumpRevision();
    sync_->requestSync(4);
}

void BrowserServices::saveSearchPreferences(const SearchPreferences& preferences) {
    const auto stored = library_->storedPreferences();
    const SearchPreferences current = stored ? stored->search : SearchPreferences{};
    // Nothing stored counts as the defaults, so saving the defaults for the first time writes
    // nothing. Unchanged values cause neither a new revision nor a sync.
    if (current == preferences) return;
    library_->storePreferences(preferences);
    bumpRevision();
    sync_->requestSync(4);
}

std::vector<DeviceTabs> BrowserServices::deviceTabs() const {
    const auto session = account_->session.get();
    return library_->otherDevicesTabs(session ? std::optional(session->deviceID) : std::nullopt);
}

std::vector<PortalDevice> BrowserServices::portalDevices() const {
    const auto session = account_->session.get();
    return buildPortalDevices(session ? std::optional(session->deviceID) : std::nullopt, *library_);
}

std::vector<HandoffItem> BrowserServices::incomingHandoffs() const {
    const auto session = account_->session.get();
    if (!session) return {};
    // The qualified name is needed: a plain incomingHandoffs would find this member function
    // instead of the free one.
    return quarn::incomingHandoffs(session->deviceID, now(), *library_);
}

bool BrowserServices::sendTabs(const std::vector<RemoteTab>& tabs, const std::string& title,
                               const std::optional<PortalDevice>& target) {
    const auto session = account_->session.get();
    if (!session) return false;

    HandoffItem item;
    for (const RemoteTab& tab : tabs) {
        if (!isWebAddress(tab.url)) continue;
        // Never a user name or password: every device of the account would see them.
        item.tabs.push_back({tab.title, shareableAddress(tab.url)});
        // The limit counts accepted tabs only; addresses skipped above use up no place.
        if (item.tabs.size() == kHandoffTabLimit) break;
    }
    if (item.tabs.empty()) return false;

    // Read once, so that the item and its mirror record carry the same time.
    const Date sentAt = now();
    item.id = Uuid::random().toString();
    item.fromDeviceID = session->deviceID;
    item.fromDeviceName = device_.name;
    item.fromPlatform = device_.platform;
    if (target) item.toDeviceID = target->id;
    // Cut by graphemes, not bytes, so a character made of several code points is not split.
    item.title = std::string(text::prefixGraphemes(title, kHandoffTitleLimit));
    item.sentAt = sentAt;

    const auto payload = syncPayloadEncoder.encode(item);
    // Nothing has been written yet at this point, so a failed encoding leaves mirror and revision
    // as they were.
    if (!payload) return false;
    mirror_->upsertLocal(kHandoffCollection, item.id, *payload, secondsSince1970(sentAt));
    bumpRevision();
    sync_->requestSync(0.5);
    return true;
}

void BrowserServices::clearHandoff(const HandoffItem& item) {
    // Only the item's id matters here; the deletion is recorded in the mirror and reaches the
    // other devices with the sync requested below.
    mirror_->deleteLocal(kHandoffCollection, item.id, secondsSince1970(now()));
    bumpRevision();
    sync_->requestSync(0.5);
}

std::string BrowserServices::syncStatusText() const {
    using Case = SyncCoordinator::Phase::Case;
    switch (sync_->phase.get().kind) {
        case Case::off: return tr("Synchronization is off");
        case Case::signedOut: return tr("Not signed in");
        case Case::waitingForKey: return tr("Waiting for approval from another device");
        case Case::idle: {
            // Idle alone does not mean that a sync has ever finished, so the missing date gets its
            // own text.
            const auto last = sync_->lastSync.get();
            if (!last) return tr("Not synchronized yet");
            return trFormat("Synchronized %s", {formatRelativeDate(*last, now(), RelativeDateStyle::full)});
        }
        case Case::syncing: return tr("Synchronizing…");
        case Case::offline: return tr("Offline");
        // The failure's own message is for the log, not for this line.
        case Case::failed: return tr("Synchronization failed — will retry");
    }
    // Every case above returns, so only a kind without a case gets here and yields an empty text.
    return {};
}

// MARK: - Search context hooks

std::function<SearchPreferences()> BrowserServices::preferencesHook() const {
    // The hook reads the stored preferences on each call, so a saved change takes effect without a
    // new hook. It gives the defaults when nothing is stored or the hub has gone.
    std::weak_ptr<BrowserServices*> weak = alive_;
    return [weak] {
        auto self = weak.lock();
        if (!self) return SearchPreferences{};
        const auto stored = (*self)->library_->storedPreferences();
        return stored ? stored->search : SearchPreferences{};
    };
}

std::function<void()> BrowserServices::historyChangedHook() const {
    std::weak_ptr<BrowserServices*> weak = alive_;
    return [weak] {
        if (auto self = weak.lock()) (*self)->requestSync(8);
    };
}

// MARK: - Hooks

void BrowserServices::handleAccountStateChange() {
    // Past failures are forgotten, the phase derived again, and a run asked for
    // after 0.2 s when synchronisation may run.
    sync_->reevaluate();
    // The device lists depend on the session, so views must read them again after signing in or
    // out.
    bumpRevision();
}

// The steps are defined from last to first, because each captures the one that follows it; the run
// itself starts at the bottom with history. A missing bridge is passed over: with only a canvas
// bridge attached, the calls go bookmarks(nullptr), canvas(bridge), pushBoards, finish, done.
void BrowserServices::captureLocalChanges(std::function<void()> done) {
    // The bridges work in slices with the main loop running in between; each
    // step holds its bridge so that it outlives the slice that uses it.
    std::weak_ptr<BrowserServices*> weak = alive_;
    // Runs after the last bridge, so old hand-offs are expired and this device's tabs written
    // before `done` hands control back.
    auto finish = [weak, done] {
        if (auto self = weak.lock()) {
            expireHandoffs((*self)->now(), *(*self)->library_);
            (*self)->storeDeviceTabs();
        }
        done();
    };
    auto canvas = [weak, finish](std::shared_ptr<CanvasSyncBridge> bridge) {
        auto self = weak.lock();
        if (!bridge || !self) return finish();
        // Edits waiting for their delayed save are in the push, and on disk.
        if ((*self)->flushCanvasEdits) (*self)->flushCanvasEdits();
        bridge->pushBoards((*self)->mainThread_, [bridge, finish] { finish(); });
    };
    auto bookmarks = [weak, canvas](std::shared_ptr<BookmarkSyncBridge> bridge) {
        auto self = weak.lock();
        if (!self) return canvas(nullptr);
        // Read when the bookmark step begins, not when the capture started, and then held by the
        // callback until the canvas step.
        auto next = (*self)->canvasBridge;
        if (!bridge) return canvas(next);
        bridge->capture((*self)->mainThread_, [bridge, canvas, next] { canvas(next); });
    };
    if (auto bridge = historyBridge) {
        auto next = bookmarkBridge;
        bridge->capture(mainThread_, [bridge, next, bookmarks] { bookmarks(next); });
    } else {
        bookmarks(bookmarkBridge);
    }
}

void BrowserServices::storeDeviceTabs() {
    const auto session = account_->session.get();
    // The record is filed under the session's device id, so there is nothing to store it under
    // while signed out. The provider is empty until the environment attaches it.
    if (!session || !tabsProvider) return;
    auto [open, closed] = tabsProvider();
    library_->storeDeviceTabs(shareable(std::move(open)), shareable(std::move(closed)), session->deviceID,
                              device_.name, device_.platform);
}

// Built from last to first like the capture, but a bridge runs only if its collection is in
// `changed`. For {"canvas"} with a canvas bridge, history and bookmarks are passed over, the
// boards are pulled, and finish then calls onRemoteCanvasChange, bumps the revision, calls
// onRemoteProfileChange and ends with `done`.
void BrowserServices::applyRemoteChanges(const std::set<std::string>& changed, std::function<void()> done) {
    std::weak_ptr<BrowserServices*> weak = alive_;
    auto finish = [weak, changed, done] {
        if (auto self = weak.lock()) {
            BrowserServices& hub = **self;
            if (changed.contains("canvas") && hub.onRemoteCanvasChange) hub.onRemoteCanvasChange();
            // Bumped whatever the set holds, since a changed collection without a bridge also has
            // to reach the views.
            hub.bumpRevision();
            if (hub.onRemoteProfileChange) hub.onRemoteProfileChange(changed);
        }
        done();
    };
    // The canvas pull, when the run changed "canvas", then the rest.
    auto canvas = [weak, finish](std::shared_ptr<CanvasSyncBridge> bridge) {
        auto self = weak.lock();
        if (!bridge || !self) return finish();
        bridge->pullBoards((*self)->mainThread_, [bridge, finish] { finish(); });
    };
    // Chosen before the first step, so bridges attached or replaced during the run do not affect
    // it.
    auto nextCanvas = changed.contains(CanvasSyncBridge::kCollection) ? canvasBridge : nullptr;
    auto bookmarks = [weak, canvas, nextCanvas](std::shared_ptr<BookmarkSyncBridge> bridge) {
        auto self = weak.lock();
        // With the hub gone, the null bridge sends the chain straight through finish to `done`.
        if (!bridge || !self) return canvas(self ? nextCanvas : nullptr);
        bridge->apply((*self)->mainThread_, [bridge, canvas, nextCanvas] { canvas(nextCanvas); });
    };
    auto nextBookmarks = changed.contains(BookmarkSyncBridge::kCollection) ? bookmarkBridge : nullptr;
    if (auto bridge = changed.contains(HistorySyncBridge::kCollection) ? historyBridge : nullptr) {
        bridge->apply(mainThread_, [bridge, nextBookmarks, bookmarks] { bookmarks(nextBookmarks); });
    } else {
        bookmarks(nextBookmarks);
    }
}

}  // namespace quarn
