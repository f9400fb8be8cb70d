#pragma once

#include "base/Property.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "flow/ConstellationItem.hpp"
#include "flow/ConstellationMap.hpp"
#include "design/VeruMenuItem.hpp"
#include "library/Bookmark.hpp"
#include "search/SearchActions.hpp"
#include "tabs/HoveredLink.hpp"
#include "windows/CommandID.hpp"
#include "tabs/TabHost.hpp"
#include "windows/OrbitContext.hpp"
#include "windows/PortalHost.hpp"
#include "windows/OverlaySheet.hpp"
#include "windows/RightPanel.hpp"
#include "windows/SidebarPanel.hpp"
#include "windows/TabGroup.hpp"
#include "windows/TabMorph.hpp"
#include "windows/TabSnapshot.hpp"
#include "windows/VeruOverlay.hpp"
#include "windows/WindowHandle.hpp"
#include "windows/WindowSnapshot.hpp"
#include "windows/Workspace.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class BrowserTab;
class CanvasController;
struct CanvasHost;
struct FlowNode;
class PeekModel;
class ProfileContext;
class WebPage;
class WebPageConfiguration;
class WindowEnvironment;

// The model of one browser window: its tabs of every workspace, the selection,
// the split partner, the tab groups, the profile's workspaces, the recently
// closed tabs and the flags of its panels and sheets. Views read the
// properties and change them only through the operations. It is the host of
// its tabs. Every change of the tabs, the selection, the split, pinning,
// groups or workspaces ends with the title update and a request for the
// delayed session save.
//
// Main thread only. Held by shared pointer: tabs hold their window weakly.
class BrowserWindowState : public TabHost, public std::enable_shared_from_this<BrowserWindowState> {
public:
    static constexpr size_t kRecentlyClosedLimit = 25;

    // A window without tabs, with the profile's workspaces (the defaults when
    // the stored list is empty) and the first of them active.
    static std::shared_ptr<BrowserWindowState> create(WindowEnvironment& environment,
                                                      std::shared_ptr<ProfileContext> profile);

    BrowserWindowState(const BrowserWindowState&) = delete;
    BrowserWindowState& operator=(const BrowserWindowState&) = delete;

    WindowEnvironment& environment;
    const std::shared_ptr<ProfileContext> profile;

    // ---- Observable state
    // Every tab in strip order, the tabs of all workspaces together.
    Property<std::vector<std::shared_ptr<BrowserTab>>> tabs;
    Property<std::optional<Uuid>> selectedTabID;
    // Shown beside the selected tab; never the selected tab.
    Property<std::optional<Uuid>> splitTabID;
    Property<std::vector<TabGroup>> groups;
    // The profile's workspaces; never empty.
    Property<std::vector<Workspace>> workspaces;
    Property<Uuid> activeWorkspaceID;
    // Closed tabs with an address, newest first.
    Property<std::vector<TabSnapshot>> recentlyClosed;
    Property<bool> sidebarVisible;
    Property<SidebarPanel> sidebarPanel{SidebarPanel::tabs};
    Property<RightPanel> rightPanel{RightPanel::none};
    Property<bool> focusMode{false};
    Property<bool> paletteVisible{false};
    Property<std::string> palettePrefill;
    Property<bool> findVisible{false};
    Property<bool> downloadsVisible{false};
    Property<OverlaySheet> sheet{OverlaySheet::none};
    Property<bool> isFullScreen{false};
    // Each increment asks the address field to take the keyboard focus.
    Property<int> addressFocusRequest{0};
    // Each increment asks the window to give the keyboard focus to the
    // selected tab's page (to the window itself when there is none).
    Property<int> pageFocusRequest{0};
    // A transient message; the root view shows it for a few seconds.
    Property<std::optional<std::string>> toast;
    Property<std::optional<Bookmark>> editingBookmark;
    Property<std::string> findQuery;
    // Whether the find bar's last search found the text; nothing before one ran.
    Property<std::optional<bool>> findFound;
    // Raised whenever the profile's bookmarks or history change, so that their
    // views read them again.
    Property<int> bookmarksRevision{0};
    Property<int> historyRevision{0};
    // A newly opened tab growing out of the link that opened it, until its
    // veil has played.
    Property<std::optional<TabMorph>> morph;
    // The full-window screen over the content.
    Property<VeruOverlay> veruOverlay{VeruOverlay::none};
    // Rises after every change this window makes to the profile's Flow trail,
    // so that the Flow map copies the trail again.
    Property<int> flowRevision{0};
    // The open link peek and the link it was opened for; both none while closed.
    Property<std::shared_ptr<PeekModel>> peek;
    Property<std::optional<HoveredLink>> peekLink;
    // The Orbit ring shows, centred on the anchor (window content
    // coordinates, y down); without an anchor the ring picks its own place.
    Property<bool> orbitVisible{false};
    Property<std::optional<Point>> orbitAnchor;

    // ---- The on-screen window (set by the window's controller)
    void setWindow(std::weak_ptr<WindowHandle> window) { window_ = std::move(window); }
    WindowHandle* window() const override;

    // ---- Looking tabs up
    std::shared_ptr<BrowserTab> selectedTab() const;
    std::shared_ptr<BrowserTab> splitTab() const;
    std::shared_ptr<BrowserTab> findTab(const std::optional<Uuid>& id) const;
    // The tabs of the active workspace, pinned ones first, each part in strip order.
    std::vector<std::shared_ptr<BrowserTab>> visibleTabs() const;

    // ---- Tab lifecycle
    // A new tab right after `opener` (in its group and workspace), else at the
    // end in the active workspace. With a configuration (a window a page asked
    // for) its web view is made from it; else an address is loaded as asked
    // for by the user, and without one the tab shows the start page.
    std::shared_ptr<BrowserTab> openTab(std::optional<Url> address, bool select,
                                        const std::shared_ptr<BrowserTab>& opener,
                                        std::shared_ptr<WebPageConfiguration> configuration) override;
    void selectTab(const std::shared_ptr<BrowserTab>& tab);
    // Remembers an addressed tab in recentlyClosed and drops its Flow cursor
    // entry. Closing the selected tab
    // selects the next one of its workspace (else opens an empty tab);
    // closing the last tab of the window closes the window.
    void closeTab(const std::shared_ptr<BrowserTab>& tab) override;
    // The newest tab of recentlyClosed, else the newest tab that a closed
    // window of this profile left behind.
    void reopenClosedTab();
    // Whether reopenClosedTab has a tab to bring back.
    bool canReopenClosedTab() const;
    // A closed tab back as a new tab (new identifier) at the end of the strip, selected.
    void reopen(TabSnapshot snapshot);
    // Fills a new window from a saved one; only the selected tab gets a web view.
    void restore(const WindowSnapshot& snapshot);
    std::shared_ptr<BrowserTab> restoreTab(TabSnapshot snapshot);
    // A tab rebuilt from its saved form, without a web view.
    static std::shared_ptr<BrowserTab> makeTab(const TabSnapshot& snapshot, std::shared_ptr<ProfileContext> profile,
                                               WindowEnvironment& environment);
    // Resolves typed text and loads it in `tab`, else the selected tab, or in a
    // new tab. Text that resolves to nothing changes nothing.
    void openInput(std::string_view text, const std::shared_ptr<BrowserTab>& tab, bool newTab);
    // 0 to 7: the visible tab at that position (or the last); 8 and above: the last.
    void selectTabByNumber(int index);
    // The visible tab `offset` places away from the selected one, wrapping around.
    void selectAdjacentTab(int offset);
    // A tab that becomes pinned leaves its group.
    void togglePin(const std::shared_ptr<BrowserTab>& tab);
    // Closes the unpinned visible tabs other than `keep`, then selects it.
    void closeOtherTabs(const std::shared_ptr<BrowserTab>& keep);
    // Releases the web views of background tabs idle for longer than
    // `seconds` (not the selected, split or pinned tabs).
    void suspendBackgroundTabs(double seconds);
    // Takes a tab out of the window, keeping its web view; nothing for a tab
    // not in the window or the window's only tab.
    std::shared_ptr<BrowserTab> detachTab(const std::shared_ptr<BrowserTab>& tab);
    // Takes a detached tab into the active workspace and selects it.
    void adoptTab(const std::shared_ptr<BrowserTab>& tab);
    void focusAddressBar();
    void updateWindowTitle();
    void tabDidChange() override;
    // The window is closing: unless the application is quitting or the window
    // is private, its addressed tabs are handed to the application's list of
    // closed windows' tabs and their Flow cursor entries are dropped; then
    // every tab's web view is torn down, the tabs lose their host and the
    // window is left without tabs.
    void tearDownTabs();

    // ---- Split view
    // Makes `tab` the partner of the selected tab (nothing for the selected tab).
    void openSplit(const std::shared_ptr<BrowserTab>& tab);
    // Ends the split, or splits with the most recently active visible tab, or
    // with a new empty background tab.
    void toggleSplitView();
    // Exchanges the selected tab and the partner.
    void swapSplit();

    // ---- Tab groups
    std::optional<TabGroup> groupOfTab(const std::optional<Uuid>& groupID) const;
    // An empty name gives "Group <n>". A given tab joins the group (unpinned).
    TabGroup createGroup(std::string_view name, const std::shared_ptr<BrowserTab>& tab);
    // Nothing takes the tab out of its group; joining a group unpins the tab.
    void moveTabToGroup(const std::optional<Uuid>& groupID, const std::shared_ptr<BrowserTab>& tab);
    // Removes the groups no tab belongs to.
    void dropEmptyGroups();
    // Replaces the group with the same identifier; nothing for an unknown one.
    void updateGroup(const TabGroup& group);
    // Closes the group's tabs (`closeTabs`) or takes them out of it, and removes the group.
    void removeGroup(const Uuid& id, bool closeTabs);
    // Drag and drop: the dragged tab goes right before the target and takes
    // its pin, group and workspace; without a target it goes to the end.
    void moveTab(const Uuid& draggedID, const std::optional<Uuid>& targetID);

    // ---- Workspaces
    // Replaces the list in this window, in the profile's store and in every
    // other window of the same profile context; tabs of removed workspaces
    // move to the first one. An empty list is ignored.
    void applyWorkspaces(std::vector<Workspace> list);
    // An empty name gives "New Workspace"; the new workspace becomes active.
    void addWorkspace(std::string_view name);
    // Activates the workspace and selects its most recently active tab, or
    // opens an empty tab in it.
    void selectWorkspace(const Uuid& id);
    // The neighbouring workspace, wrapping around.
    void selectAdjacentWorkspace(int offset);
    // Adds the tab's address to the active workspace's favourites, or removes it.
    void toggleWorkspaceFavorite(const std::shared_ptr<BrowserTab>& tab);

    // ---- Commands
    // Whether the command can run in this window now. Reads state only.
    bool canPerformCommand(CommandID command) const;
    // Runs the command when canPerformCommand allows it; else does nothing.
    void performCommand(CommandID command);
    // The commands whose view or subsystem the application does not have yet;
    // they are never available.
    static std::span<const CommandID> commandsNotYetAvailable();
    // Shows the sidebar on the panel; hides it when it already shows that
    // panel outside focus mode.
    void showSidebarPanel(SidebarPanel panel);
    // Adds the page (its title and address text) to the synchronised reading
    // list, asks for a sync in 4 seconds and says so in a toast.
    void addToReadingList(const std::string& title, const std::string& url);

    // ---- Full-window overlays (each animated change in its motion token's transaction)
    // Shows the overlay, or none when it already shows; always hides the
    // palette first. Before the constellation the selected tab takes a fresh
    // thumbnail.
    void toggleOverlay(VeruOverlay overlay);
    // Hides the overlay and gives the keyboard back to the selected tab's page;
    // nothing at all when none shows.
    void closeOverlay();
    // One item per visible tab, in visibleTabs order.
    std::vector<ConstellationItem> constellationItems() const;
    // Closes the window's tabs with these ids, of every workspace; closing them
    // all ends the overlay too.
    void closeTabs(const std::set<Uuid>& ids);
    // Puts the visible tabs with these ids into a new group and says so in a
    // toast; fewer than two such tabs change nothing.
    void groupTabs(const std::set<Uuid>& ids);
    // A drop on a group's cluster moves the tab into that group; a drop on any
    // other cluster takes it out of its group.
    void moveTabToCluster(const ConstellationMap::Cluster& cluster, const std::shared_ptr<BrowserTab>& tab);
    // The Flow node the selected tab stands on.
    std::optional<Uuid> currentFlowNodeID() const;
    // Goes back to a recorded step: in the selected tab, or in a new one.
    // Only the addresses Flow records (http, https, search results) are
    // loaded; any other node does nothing.
    void openFlowNode(const FlowNode& node, bool newTab);
    // Forgets the journey rooted at the node.
    void removeFlowJourney(const Uuid& root);

    // ---- Portal: the account's other devices and the tabs they sent
    // The state and callbacks of the window's Portal, read now.
    PortalHost makePortalHost();
    // Opens a web address of another device: in a new selected tab when asked
    // or when no tab is selected, else in the selected tab; then closes the
    // overlay. Anything but http and https is not opened, and leaves it open.
    void openRemoteTab(const RemoteTab& tab, bool inNewTab);
    // Each web address in a new tab, only the last one selected; then closes the overlay.
    void openRemoteTabs(const std::vector<RemoteTab>& tabs);
    // Sends the visible web tabs to the device (none: every device) and says so
    // in a toast. Nothing in a private window.
    void sendVisibleTabs(const std::optional<PortalDevice>& device);
    // Opens the hand-off's web addresses, forgets it on every device, closes the
    // overlay and tells how many tabs were opened.
    void acceptHandoff(const HandoffItem& item);
    // Forgets the hand-off without opening it.
    void declineHandoff(const HandoffItem& item);

    // ---- Command Orbit (each animated change in its motion token's transaction)
    // The window's situation, for choosing the ring's commands.
    OrbitContext orbitContext() const;
    // Closes the peek; then hides the ring, or shows it around the pointer
    // (without an anchor when the pointer is not over the window), hiding the
    // palette.
    void toggleOrbit();
    // Hides the ring, gives the keyboard to the page, then runs the command
    // when it is available.
    void runOrbitCommand(CommandID command);
    // The ring gives way to the command palette.
    void closeOrbit();

    // ---- Page and file commands
    static constexpr uintmax_t kBookmarksFileLimit = 50'000'000;  // bytes; a file this large is refused

    // Searches the page for findQuery and sets findFound when the engine answers.
    void findInPage(bool backwards);
    // Asks for files to open (web pages, PDF, images, text, web archives, XML, JSON).
    void openFile();
    // The first file goes into a blank selected tab, every other one into a
    // new selected tab, so the last one ends up in front.
    void openChosenFiles(const std::vector<std::filesystem::path>& files);
    // Writes the whole page as PDF, or the visible page as PNG, atomically, and
    // tells the outcome in a toast (none when the window has gone).
    void writePagePDF(const std::filesystem::path& destination, const std::shared_ptr<WebPage>& page);
    void writePagePNG(const std::filesystem::path& destination, const std::shared_ptr<WebPage>& page);
    // The print dialog for the selected page.
    void printPage();
    // Offers to share the selected tab's address.
    void sharePage();
    // Opens a window of the same profile and moves the tab there with its live
    // web view; the tab stays here when no window opens.
    void moveTabToNewWindow(const std::shared_ptr<BrowserTab>& tab);
    // Asks for a bookmarks file exported by a browser and imports it.
    void importBookmarks();
    // Imports the bookmarks of a Netscape bookmark file into a new folder
    // "Imported <date>": only a regular file under kBookmarksFileLimit, read
    // as UTF-8, else as Latin-1.
    void importBookmarksFile(const std::filesystem::path& file);
    // Asks where to save the profile's bookmarks as a bookmark file.
    void exportBookmarks();
    void writeBookmarksFile(const std::filesystem::path& destination, const std::string& html);

    // ---- Link peek
    // Opens the peek for the link and starts loading its preview, unless a peek
    // of the same address is already open (it stays). Replacing a peek cancels
    // its load.
    void openPeek(const HoveredLink& link);
    // Cancels the open peek's load and clears the peek.
    void closePeek();
    // What the card offers for the open peek's link, built anew on each call
    // (the conditions follow the selected tab); empty while no peek is open.
    // Every action closes the peek.
    std::vector<VeruMenuItem> orbitLinkActions();
    // The title a peeked link is known by: the loaded preview's title, else the
    // link's text, else the address's host, else the whole address.
    static std::string linkTitle(const PeekModel* peek, const Url& address);

    // ---- Canvas
    static constexpr double kCanvasSyncDelay = 6;  // seconds after a save that concerns synchronised boards

    // The window's canvas controller over the profile's canvas store, made on
    // first use and kept for the life of the window state.
    std::shared_ptr<CanvasController> canvasController();
    // The controller if one was made; never makes one.
    const std::shared_ptr<CanvasController>& existingCanvasController() const { return canvasController_; }
    // What the canvas screen may ask of this window; built anew for each screen.
    CanvasHost makeCanvasHost();
    // Whether the canvas offers to synchronise its boards from this window:
    // signed in, sync on, not private, and the application's default profile.
    bool canSyncCanvas() const;
    // A PNG of the visible part of the selected tab's page, or nothing.
    void capturePNG(std::function<void(std::optional<std::string>)> done);
    // Offers to save the Markdown text as "<board name>.md" and toasts the outcome.
    void exportCanvas(const std::string& markdown, const std::string& boardName);
    // Puts the selected tab's page on the open board and says so in a toast.
    void addToCanvas();
    // Writes a canvas edit still waiting for its delayed save (before a sync run pushes the boards).
    void flushCanvas();
    // The same when the window closes; later saves no longer reach the application.
    void closeCanvas();

    // ---- Results pages
    // How a results tab's page acts on this window. The functions hold the
    // window and the tab weakly; addToReadingList is empty in a private window.
    SearchActions makeSearchActions(const std::shared_ptr<BrowserTab>& tab);

    // ---- Site commands
    // Switches the content blocker off for the selected tab's site, or back
    // on, recompiles the rules and then reloads the tab.
    void toggleBlockerForSite();
    // After the user confirms, removes the website data, history and stored
    // permissions of the selected tab's site and reloads the tab.
    void clearSiteData();

private:
    BrowserWindowState(WindowEnvironment& environment, std::shared_ptr<ProfileContext> profile);

    // A fresh tab of this window's profile, hosted here, not yet in `tabs`.
    std::shared_ptr<BrowserTab> newTab(const Uuid& id);
    std::optional<size_t> indexOf(const std::shared_ptr<BrowserTab>& tab) const;
    bool hasWorkspace(const std::optional<Uuid>& id) const;
    bool hasGroup(const std::optional<Uuid>& id) const;
    void appendTab(std::shared_ptr<BrowserTab> tab);
    void removeTabAt(size_t index);
    // The title and save steps that end every change.
    void didChange();
    // Takes over the profile's stored list, repairing the active workspace and tabs.
    void alignWorkspaces(const std::vector<Workspace>& list);

    // Command parts.
    // The homepage setting resolved like typed input; for a new tab only when
    // new tabs show the homepage.
    std::optional<Url> resolvedSettingsAddress(bool forNewTab) const;
    void goHome(const std::shared_ptr<BrowserTab>& tab);
    void zoom(const std::shared_ptr<BrowserTab>& tab, CommandID command);
    void toggleFavorite(const std::shared_ptr<BrowserTab>& tab);
    // Offers to save the selected page under its title with the extension.
    void exportPage(const std::string& extension, WindowHandle::FileType type);
    void presentSavePanel(const std::string& suggestedName, WindowHandle::FileType type,
                          std::function<void(const std::filesystem::path&)> writer);
    void removeSiteData(const std::string& host, const std::string& site, const std::shared_ptr<BrowserTab>& tab);

    std::weak_ptr<WindowHandle> window_;
    std::shared_ptr<CanvasController> canvasController_;
};

}  // namespace quarn
