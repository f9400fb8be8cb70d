#pragma once

namespace quarn {

class AppEnvironment;
class BrowserWindowState;
class FocusPill;
class FocusTrail;

// What is left of the window's chrome in focus mode: the reading trail along
// the top edge and the pill near the bottom. They are two separate floating
// layers, so the page between them keeps its clicks; the root view places
// both and shows them while focus mode is on.
class FocusBar {
public:
    FocusBar(BrowserWindowState& state, AppEnvironment& environment);

    FocusTrail& trail() { return *trail_; }
    FocusPill& pill() { return *pill_; }
    // Shows or hides both layers as focus mode turns on or off.
    void setShown(bool shown);

private:
    BrowserWindowState& state_;
    AppEnvironment& environment_;
    FocusTrail* trail_;  // managed by the root view once placed
    FocusPill* pill_;
};

}  // namespace quarn
