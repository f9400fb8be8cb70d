#pragma once

#include "windows/presenters/FocusBarContent.hpp"

#include <giomm/simpleactiongroup.h>
#include <sigc++/connection.h>

#include <memory>
#include <vector>

namespace quarn {

class AppEnvironment;
class BrowserTab;
class BrowserWindowState;
class FocusPill;
class FocusTrail;

// What is left of the window's chrome in focus mode: the reading trail along
// the top edge and the pill near the bottom. They are two separate floating
// layers, so the page between them keeps its clicks; the root view places
// both and shows them while focus mode is on. Both follow the selected tab
// (title, reading progress, long page, reader) and the trail setting.
class FocusBar {
public:
    static constexpr int pillBottomPadding = 14;

    FocusBar(BrowserWindowState& state, AppEnvironment& environment);
    ~FocusBar();

    FocusBar(const FocusBar&) = delete;
    FocusBar& operator=(const FocusBar&) = delete;

    FocusTrail& trail() { return *trail_; }
    FocusPill& pill() { return *pill_; }
    // Shows or hides both layers as focus mode turns on or off.
    void setShown(bool shown);
    const FocusBarContent& content() const { return content_; }

private:
    void followSelectedTab();
    void refresh();
    void updatePill();

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    FocusTrail* trail_;  // managed by the root view once placed
    FocusPill* pill_;
    Glib::RefPtr<Gio::SimpleActionGroup> menuActions_;
    bool shown_ = false;
    FocusBarContent content_;
    std::weak_ptr<BrowserTab> followed_;
    std::vector<sigc::connection> windowConnections_;
    std::vector<sigc::connection> tabConnections_;
};

}  // namespace quarn
