#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

#include <memory>

namespace quarn {

class BrowserTab;

// What the hover preview of a tab chip shows: the tab's last thumbnail, its
// title, its site and whether it is suspended. Follows the tab while shown.
class TabPreview : public Gtk::Box {
public:
    explicit TabPreview(std::shared_ptr<BrowserTab> tab);

    bool showsThumbnail() const;
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& siteLabel() { return site_; }
    Gtk::Widget& suspendedRow() { return suspended_; }

private:
    void refresh();

    std::shared_ptr<BrowserTab> tab_;
    Gtk::Box thumbnailFrame_;
    Gtk::Picture thumbnail_;
    Gtk::Label title_;
    Gtk::Label site_;
    Gtk::Box suspended_;
};

}  // namespace quarn
