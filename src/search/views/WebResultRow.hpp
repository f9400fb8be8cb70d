#pragma once

#include "base/Dates.hpp"
#include "design/components/VeruBin.hpp"
#include "search/SearchActions.hpp"
#include "search/WebResult.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>

#include <string>

namespace quarn {

class HighlightedText;
class RemoteImageSource;
class SiteIcon;

// One web result: the site's icon, domain and breadcrumb, the title as a link
// (underlined under the pointer) and the snippet, with the query's words in
// semibold. The page's keyboard selection shows as a rounded highlight reaching
// 8 points beyond the content, without changing the row's size. A secondary
// click (or the menu key) offers the result's menu; its commands are the
// actions "row.<name>" of the row.
class WebResultRow : public VeruBin {
public:
    WebResultRow(WebResult result, std::string query, bool isSelected, SearchActions actions,
                 Date now = std::chrono::system_clock::now(), RemoteImageSource* iconSource = nullptr);

    void setSelected(bool isSelected);
    bool isSelected() const { return selected_; }
    bool isHovering() const { return hovering_; }

    // Opens the context menu at a point of the row; nothing for an unusable address.
    void openMenu(double x, double y);

    Gtk::Button& titleButton() { return *titleButton_; }
    HighlightedText& title() { return *title_; }
    HighlightedText* snippet() { return snippet_; }  // null: no snippet line
    Gtk::Label& domainLabel() { return *domain_; }
    Gtk::Label& breadcrumbLabel() { return *breadcrumb_; }
    SiteIcon& siteIcon() { return *icon_; }
    Gtk::PopoverMenu* menu() { return menu_; }  // null until first opened

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void openResult();
    void setHovering(bool hovering);

    WebResult result_;
    std::string query_;
    bool selected_;
    bool hovering_ = false;
    SearchActions actions_;
    SiteIcon* icon_;
    Gtk::Label* domain_;
    Gtk::Label* breadcrumb_;
    Gtk::Button* titleButton_;
    HighlightedText* title_;
    HighlightedText* snippet_ = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> rowActions_;
    Gtk::PopoverMenu* menu_ = nullptr;
};

}  // namespace quarn
