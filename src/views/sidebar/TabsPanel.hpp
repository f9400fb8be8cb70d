#pragma once

#include "base/Uuid.hpp"
#include "windows/presenters/TabsPanelContent.hpp"

#include <gtkmm/button.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>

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
// list view over a list of row keys. A change of the window is spliced into
// the list (only the rows that changed are replaced), so the scroll position
// and the focus stay; a row that is new comes in with the spring timing. The
// list's free area takes dropped tabs, which go to the end of the window.
class TabsPanel : public Gtk::ScrolledWindow {
public:
    explicit TabsPanel(BrowserWindowState& state);
    ~TabsPanel() override;

    // Reads the window now and splices the change into the list. Changes of
    // the window call it once they have settled (on idle).
    void update();

    const TabsPanelContent& content() const { return content_; }
    Glib::RefPtr<Gtk::StringList> model() const { return keys_; }
    Gtk::ListView& list() { return list_; }
    Glib::RefPtr<Gtk::DropTarget> dropTarget() const { return dropTarget_; }
    // The widgets bound now (rows scrolled far out of view have none).
    TabRow* row(const Uuid& tabID) const;
    GroupSection* section(const Uuid& groupID) const;
    FlowFavorites* favorites() const;
    Gtk::Button* newTabButton() const;

private:
    void scheduleUpdate();
    // The widget of a row, made once and kept while the row stays the same and
    // its tab stays in the window, so that binding a row again (scrolling, a
    // neighbour removed, a workspace shown again) costs no new widget.
    Gtk::Widget* widgetFor(const TabsPanelContent::Row& row, bool isNew);
    void evict(const std::string& key);
    void watchTabs();
    Gtk::Widget* makeRow(const TabsPanelContent::Row& row, bool isNew);

    BrowserWindowState& state_;
    TabsPanelContent content_;
    Glib::RefPtr<Gtk::StringList> keys_;
    Gtk::ListView list_;
    Glib::RefPtr<Gtk::DropTarget> dropTarget_;
    // Rows by key, for the item factory; keys added by the last splice enter animated.
    std::unordered_map<std::string, const TabsPanelContent::Row*> rowsByKey_;
    std::set<std::string> entering_;
    // Each holds a reference; the row is what the widget was made for.
    struct Kept {
        Gtk::Widget* widget;
        TabsPanelContent::Row row;
    };
    std::unordered_map<std::string, Kept> widgets_;
    std::vector<sigc::connection> tabWatches_;
    sigc::connection pendingUpdate_;
};

}  // namespace quarn
