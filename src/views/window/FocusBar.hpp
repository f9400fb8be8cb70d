#pragma once

#include <giomm/simpleactiongroup.h>
#include <sigc++/connection.h>
#include <sigc++/trackable.h>

#include <vector>

namespace Gtk {
class PopoverMenu;
}

namespace quarn {

class AppEnvironment;
class BrowserWindowState;
class FocusPill;
class FocusTrail;

// What is left of the window's chrome in focus mode: the reading trail along
// the top edge and the pill near the bottom. They are two separate floating
// layers, so the page between them keeps its clicks; the root view places
// both and shows them while focus mode is on. Both follow the selected tab:
// the trail only on a long page outside the reader with the trail setting on.
class FocusBar : public sigc::trackable {
public:
    FocusBar(BrowserWindowState& state, AppEnvironment& environment);
    ~FocusBar();

    FocusTrail& trail() { return *trail_; }
    FocusPill& pill() { return *pill_; }
    // Shows or hides both layers as focus mode turns on or off.
    void setShown(bool shown);
    bool isShown() const { return shown_; }

    // The pill's context menu, rebuilt each time it opens.
    void showPillMenu();
    Gtk::PopoverMenu* pillMenu() const { return menu_; }

private:
    void followSelectedTab();
    void refresh();

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    FocusTrail* trail_;  // managed by the root view once placed
    FocusPill* pill_;
    Gtk::PopoverMenu* menu_ = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    bool shown_ = false;
    bool showsTrail_ = false;
    std::vector<sigc::connection> tabConnections_;
};

}  // namespace quarn
