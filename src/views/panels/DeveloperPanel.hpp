#pragma once

#include "windows/presenters/DeveloperPanelModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/popover.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <array>
#include <memory>

namespace quarn {

class BrowserTab;
class BrowserWindowState;

// The developer panel of one tab: a section switcher (Metadata, Links,
// Resources, Source), the chosen section over the page as last read, and a
// footer with "Refresh". It only reads the page, through read-only page
// scripts. Made afresh for every tab, so it starts on Metadata with an empty
// link filter.
class DeveloperPanel : public Gtk::Box {
public:
    DeveloperPanel(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state);
    ~DeveloperPanel() override;

    DeveloperPanelModel& model() { return model_; }
    // The links the list shows now, in order.
    const std::vector<PageMetadata::Link>& shownLinks() const;
    Gtk::ToggleButton& sectionButton(int section) { return *sectionButtons_.at(section); }
    Gtk::Button& refreshButton() { return refresh_; }
    // The text view of the Source section while it is shown.
    Gtk::TextView* sourceView() const { return sourceView_; }

    // The link actions of a row's context menu.
    void openInNewTab(const PageMetadata::Link& link);
    void copyAddress(const PageMetadata::Link& link);
    void copySource();

private:
    void refreshContent();
    void filterLinks();
    Gtk::Widget& buildMetadata();
    Gtk::Widget& buildLinks();
    // A row of the link list, bound to no link yet.
    Gtk::Box& linkRow();
    // Whether the row at `index` is in view or near it.
    bool linkRowInView(Gtk::Widget& row, size_t index);
    // Sets the title and address of the row's link, unless shown already.
    void showRowTexts(Gtk::Box& row);
    // Shows the texts of the first `most` rows bound out of view.
    void showPendingRows(size_t most);
    // The context menu of a link row, made on first use.
    Gtk::Popover& linkMenu(Gtk::Box& row);
    Gtk::Widget& buildResources();
    Gtk::Widget& buildSource();

    std::shared_ptr<BrowserTab> tab_;
    BrowserWindowState& state_;
    DeveloperPanelModel model_;
    std::array<Gtk::ToggleButton*, 4> sectionButtons_{};
    Gtk::Box content_;
    Gtk::Button refresh_;
    Gtk::TextView* sourceView_ = nullptr;
    // The link list while shown, its rows by position, and the links they stand for.
    Gtk::ListView* linkList_ = nullptr;
    Glib::RefPtr<Gtk::StringList> linkRows_;
    std::vector<PageMetadata::Link> listLinks_;
    // The list is hidden, its rows left as they were, while the filter matches nothing.
    bool noLinkMatches_ = false;
    // Rows bound out of view whose texts are still to be set, a few at a time.
    static constexpr size_t kRowsPerIdle = 40;
    std::vector<Gtk::Box*> pendingRows_;
    sigc::connection pendingFill_;
    sigc::connection linkScroll_;
    int linkRowHeight_ = 0;
    std::vector<PageMetadata::Resource> shownResources_;
    // What the content area was built for, so that it is rebuilt only on change.
    struct Shown {
        DeveloperPanelModel::Content content;
        DeveloperPanelModel::Section section;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown_;
    std::vector<sigc::connection> observations_;
};

}  // namespace quarn
