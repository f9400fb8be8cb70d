#pragma once

#include "base/Uuid.hpp"
#include "windows/presenters/TabsPanelContent.hpp"

#include <gtkmm/button.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/stringlist.h>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarn {

class BrowserWindowState;
class FlowFavorites;
class GroupSection;
class TabRow;

// The sidebar's list of the window's tabs as seen from the active workspace:
// favorites, pinned tabs, groups, the other tabs and a New Tab row, in one
// list view over a list of row keys. Each workspace has a list of its own in
// a stack, made ahead on idle, so switching the workspace shows a list whose
// rows are already bound; a list is brought up to date when it is shown. A
// change of the window is spliced into the list (only the rows that changed
// are replaced, a moved row is taken out and put back), so the scroll
// position and the focus stay; a row that is new comes in with the spring
// timing. The list's free area takes dropped tabs, which go to the end of
// the window.
class TabsPanel : public Gtk::Stack {
public:
    explicit TabsPanel(BrowserWindowState& state);
    ~TabsPanel() override;

    // Reads the window now and splices the change into the list. Changes of
    // the window call it once they have settled (on idle).
    void update();

    // The shown list (the active workspace's).
    const TabsPanelContent& content() const { return shown_->content; }
    Glib::RefPtr<Gtk::StringList> model() const { return shown_->keys; }
    Gtk::ListView& list() { return *shown_->list; }
    Glib::RefPtr<Gtk::DropTarget> dropTarget() const { return shown_->dropTarget; }
    // The widgets bound now in the shown list (rows scrolled far out of view have none).
    TabRow* row(const Uuid& tabID) const;
    GroupSection* section(const Uuid& groupID) const;
    FlowFavorites* favorites() const;
    Gtk::Button* newTabButton() const;
    // Lists made so far, one per workspace.
    size_t pageCount() const { return pages_.size(); }

private:
    // Each holds a reference; the row is what the widget was made for.
    struct Kept {
        Gtk::Widget* widget;
        TabsPanelContent::Row row;
    };
    struct Page {
        Uuid workspaceID;
        Gtk::ScrolledWindow* scroller = nullptr;
        Gtk::ListView* list = nullptr;
        Glib::RefPtr<Gtk::StringList> keys;
        Glib::RefPtr<Gtk::DropTarget> dropTarget;
        TabsPanelContent content;
        // Rows by key, for the item factory; keys added by the last splice enter animated.
        std::unordered_map<std::string, const TabsPanelContent::Row*> rowsByKey;
        std::set<std::string> entering;
        std::unordered_map<std::string, Kept> widgets;
    };

    void scheduleUpdate();
    // Hidden lists are made, and let go of closed tabs, on idle.
    void scheduleBuilding();
    Page& makePage(const Uuid& workspaceID);
    void dropPage(const Uuid& workspaceID);
    void splice(Page& page, TabsPanelContent next, bool animate);
    // Hidden lists let go of the rows of closed tabs; the rest waits until shown.
    void forgetClosedTabs();
    // The widget of a row, made once and kept while the row stays the same, so
    // that binding a row again (scrolling, a neighbour removed) costs no new widget.
    Gtk::Widget* widgetFor(Page& page, const TabsPanelContent::Row& row, bool isNew);
    void evict(Page& page, const std::string& key);
    void watchTabs();
    Gtk::Widget* makeRow(Page& page, const TabsPanelContent::Row& row, bool isNew);

    BrowserWindowState& state_;
    std::unordered_map<Uuid, std::unique_ptr<Page>> pages_;
    Page* shown_ = nullptr;
    bool tabsChanged_ = false;
    std::vector<sigc::connection> tabWatches_;
    sigc::connection pendingUpdate_;
    sigc::connection pendingBuild_;
};

}  // namespace quarn
