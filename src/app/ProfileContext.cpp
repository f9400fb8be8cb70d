/*
 * Assembles the stores of a profile, either over its folder or for a private window. Both
 * factories fill a Parts value first and build the context from it in one step, since its members
 * are const and cannot be set later. Stores are held by shared pointers, which lets a private
 * context use some of its parent's and keep them alive after the parent is gone.
 */
#include "app/ProfileContext.hpp"

#include "app/NotesStore.hpp"
#include "app/ProfileDatabase.hpp"
#include "app/WebsiteDataStoreProvider.hpp"
#include "base/I18n.hpp"
#include "canvas/CanvasStore.hpp"
#include "flow/FlowStore.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "tabs/SitePermissionStore.hpp"

namespace quarn {

// std::make_shared needs a constructor it can reach, and the one of ProfileContext is private.
// This nested type may call it and offers a public one.
struct ProfileContext::MakeShared : ProfileContext {
    explicit MakeShared(Parts parts) : ProfileContext(std::move(parts)) {}
};

ProfileContext::ProfileContext(Parts parts)
    : profile(std::move(parts.profile)),
      isPrivate(parts.isPrivate),
      dataStore(std::move(parts.dataStore)),
      history(std::move(parts.history)),
      bookmarks(std::move(parts.bookmarks)),
      notes(std::move(parts.notes)),
      permissions(std::move(parts.permissions)),
      workspaces(std::move(parts.workspaces)),
      canvas(std::move(parts.canvas)),
      flow(std::move(parts.flow)) {}

// Each call makes a new workspace, so two private windows do not share one.
Workspace ProfileContext::privateWorkspace() {
    Workspace workspace;
    workspace.name = tr("Private");
    workspace.symbol = "eyeglasses";
    workspace.colorIndex = 2;
    return workspace;
}

std::shared_ptr<ProfileContext> ProfileContext::open(const Profile& profile, const std::filesystem::path& folder,
                                                     WebsiteDataStoreProvider& dataStores) {
    Parts parts;
    parts.profile = profile;
    parts.isPrivate = false;
    parts.dataStore = dataStores.persistentStore(profile.id);

    // The three stores below share this one connection. If opening throws, the local parts are
    // released and no context is returned.
    auto db = openProfileDatabase(folder / "profile.sqlite");
    parts.history = std::make_shared<HistoryStore>(db);
    parts.bookmarks = std::make_shared<BookmarkStore>(db);
    parts.notes = std::make_shared<NotesStore>(db);
    parts.permissions = std::make_shared<SitePermissionStore>(folder / "site-settings.json");

    // The defaults given here stand in for a missing file; the check below deals with a file whose
    // list is empty.
    parts.workspaces = std::make_shared<WorkspaceStore>(folder / "workspaces.json", Workspace::defaults());
    // An emptied list is never what the user left: start again from the defaults,
    // and write them. A missing file stays missing until the list changes.
    if (parts.workspaces->cached().empty()) parts.workspaces->save(Workspace::defaults());
    parts.canvas = std::make_shared<CanvasStore>(folder / "Canvas");
    parts.flow = std::make_shared<FlowStore>(folder / "flow.json");

    return std::make_shared<MakeShared>(std::move(parts));
}

std::shared_ptr<ProfileContext> ProfileContext::openPrivate(const ProfileContext& parent,
                                                            WebsiteDataStoreProvider& dataStores) {
    Parts parts;
    parts.profile = parent.profile;
    parts.isPrivate = true;
    parts.dataStore = dataStores.makeNonPersistentStore();
    // A database of its own, so private visits do not reach the history the parent writes to its
    // file.
    parts.history = std::make_shared<HistoryStore>(openProfileDatabase(std::nullopt));
    // The same store objects as the parent's, not copies: a bookmark or note saved in a private
    // window is kept in the profile.
    parts.bookmarks = parent.bookmarks;
    parts.notes = parent.notes;
    parts.permissions = std::make_shared<SitePermissionStore>(std::nullopt);
    // With no file behind it, the store starts from this one-item list.
    parts.workspaces = std::make_shared<WorkspaceStore>(std::nullopt, std::vector<Workspace>{privateWorkspace()});
    parts.canvas = parent.canvas;
    parts.flow = std::make_shared<FlowStore>(std::nullopt);
    return std::make_shared<MakeShared>(std::move(parts));
}

void ProfileContext::clearSiteData(std::string_view host, std::function<void(int)> completion) const {
    dataStore->clearSiteData(host, std::move(completion));
}

void ProfileContext::cookies(std::string_view host, std::function<void(std::vector<HTTPCookie>)> completion) const {
    dataStore->cookies(host, std::move(completion));
}

void ProfileContext::removeAllWebsiteData(std::function<void()> completion) const {
    dataStore->removeAllWebsiteData(std::move(completion));
}

}  // namespace quarn
