#pragma once

#include "app/JSONFileStore.hpp"
#include "app/Profile.hpp"
#include "app/WebsiteDataStore.hpp"
#include "windows/Workspace.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace quarn {

class BookmarkStore;
class CanvasStore;
class FlowStore;
class HistoryStore;
class NotesStore;
class SitePermissionStore;
class WebsiteDataStoreProvider;

// Everything that belongs to one profile while it is in use: its website data,
// one database connection shared by history, bookmarks and notes, its site
// permissions and its workspaces. A private window gets a context of its own
// that borrows its profile's bookmarks and notes and keeps everything else in
// memory. Built and used on the main thread; nothing is replaced once built.
class ProfileContext {
public:
    using WorkspaceStore = JSONFileStore<std::vector<Workspace>>;

    // The context of `profile` over its folder (which it creates): profile.sqlite,
    // site-settings.json, workspaces.json and flow.json inside it. A workspaces.json holding
    // an empty list is replaced by the default workspaces; a missing one gives
    // them in memory only, until the list first changes. Throws what opening the
    // profile database throws (SQLiteError, or the file system's error when the
    // folder cannot be made); nothing of the context is kept then.
    static std::shared_ptr<ProfileContext> open(const Profile& profile, const std::filesystem::path& folder,
                                                WebsiteDataStoreProvider& dataStores);

    // The context of a private window of `parent`'s profile: new non-persistent
    // website data, history in an in-memory database, permissions and the one
    // "Private" workspace and the Flow trail in memory, the parent's bookmarks
    // and notes themselves.
    // Throws SQLiteError when the in-memory database cannot be opened.
    static std::shared_ptr<ProfileContext> openPrivate(const ProfileContext& parent,
                                                       WebsiteDataStoreProvider& dataStores);

    // The one workspace of a private window, with a fresh identifier.
    static Workspace privateWorkspace();

    const Profile profile;
    const bool isPrivate;
    const std::shared_ptr<WebsiteDataStore> dataStore;
    const std::shared_ptr<HistoryStore> history;
    const std::shared_ptr<BookmarkStore> bookmarks;
    const std::shared_ptr<NotesStore> notes;
    const std::shared_ptr<SitePermissionStore> permissions;
    const std::shared_ptr<WorkspaceStore> workspaces;
    // The profile's canvas boards (the Canvas folder); a private context
    // borrows its parent's, so boards edited there are the profile's.
    const std::shared_ptr<CanvasStore> canvas;
    // The profile's Flow trail.
    const std::shared_ptr<FlowStore> flow;

    // Removes every kind of website data of the site `host` belongs to; gives
    // the number of records removed.
    void clearSiteData(std::string_view host, std::function<void(int)> completion) const;
    // The cookies of the site `host` belongs to, sorted by name.
    void cookies(std::string_view host, std::function<void(std::vector<HTTPCookie>)> completion) const;
    // Removes all website data of the profile.
    void removeAllWebsiteData(std::function<void()> completion) const;

private:
    struct Parts {
        Profile profile;
        bool isPrivate = false;
        std::shared_ptr<WebsiteDataStore> dataStore;
        std::shared_ptr<HistoryStore> history;
        std::shared_ptr<BookmarkStore> bookmarks;
        std::shared_ptr<NotesStore> notes;
        std::shared_ptr<SitePermissionStore> permissions;
        std::shared_ptr<WorkspaceStore> workspaces;
        std::shared_ptr<CanvasStore> canvas;
        std::shared_ptr<FlowStore> flow;
    };
    explicit ProfileContext(Parts parts);
    struct MakeShared;
};

}  // namespace quarn
