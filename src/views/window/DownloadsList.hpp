#pragma once

#include "tabs/DownloadItem.hpp"

#include <giomm/liststore.h>
#include <gtkmm/box.h>

#include <memory>
#include <set>
#include <vector>

namespace Gtk {
class Button;
class ListView;
class ScrolledWindow;
class Stack;
}  // namespace Gtk

namespace quarn {

class DownloadManager;
class DownloadRow;

// The downloads popover's content: a header with "Clear", then one row per
// listed download (newest first, keyed by the item's id) or the empty state.
// A normal window leaves out the downloads of private windows.
class DownloadsList : public Gtk::Box {
public:
    DownloadsList(DownloadManager& downloads, bool showPrivate);
    ~DownloadsList() override;

    // Reads every shown row again (files may have moved since).
    void refreshRows();

    const std::vector<std::shared_ptr<DownloadItem>>& listedItems() const { return listed_; }
    Gtk::Button& clearButton() { return *clear_; }
    Gtk::ListView& listView() { return *listView_; }
    bool showsEmptyState() const;
    // The row showing the item now, or null when it has none (not listed or scrolled away).
    DownloadRow* rowFor(const Uuid& id) const;

    class Entry;

private:
    void followItems();
    void updateClear();

    DownloadManager& downloads_;
    const bool showPrivate_;
    std::vector<std::shared_ptr<DownloadItem>> listed_;
    Glib::RefPtr<Gio::ListStore<Entry>> store_;
    std::set<DownloadRow*> rows_;
    std::vector<sigc::connection> stateConnections_;
    sigc::connection itemsConnection_;

    Gtk::Button* clear_;
    Gtk::Stack* stack_;
    Gtk::ScrolledWindow* scroller_;
    Gtk::ListView* listView_;
};

}  // namespace quarn
