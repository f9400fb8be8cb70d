#pragma once

#include "base/Url.hpp"
#include "windows/presenters/PageInfoModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>

namespace quarn {

class AppEnvironment;
class BrowserTab;
class BrowserWindowState;

// "Page Information" for one tab: the address and site, the connection with
// its warnings and certificate, the site's permissions and content-blocker
// switch, and the site's cookies in the tab's profile, each deletable. The
// two site-wide actions run as window commands. Made afresh for every tab.
class PageInfoPanel : public Gtk::ScrolledWindow {
public:
    PageInfoPanel(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, AppEnvironment& environment);
    ~PageInfoPanel() override;

    PageInfoModel& model() { return model_; }
    // The permission picker of `permission`, while the site has permission rows.
    Gtk::DropDown* picker(SitePermission permission) const;
    Gtk::Button* blockerButton() const { return blocker_; }
    // The delete buttons of the cookie rows, in list order.
    const std::vector<Gtk::Button*>& cookieDeleteButtons() const { return deleteButtons_; }

private:
    // Rebuilt on the next idle turn, never inside a handler of a widget it replaces.
    void scheduleRebuild();
    void rebuild();
    void buildAddress(Gtk::Box& stack, const Url& address);
    void buildConnection(Gtk::Box& stack);
    void buildPermissions(Gtk::Box& stack, const Url& address);
    void buildCookies(Gtk::Box& stack);

    std::shared_ptr<BrowserTab> tab_;
    BrowserWindowState& state_;
    AppEnvironment& environment_;
    PageInfoModel model_;
    std::map<SitePermission, Gtk::DropDown*> pickers_;
    Gtk::Button* blocker_ = nullptr;
    std::vector<Gtk::Button*> deleteButtons_;
    sigc::connection pendingRebuild_;
    std::vector<sigc::connection> observations_;
};

}  // namespace quarn
