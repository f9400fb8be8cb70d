#pragma once

#include "base/Property.hpp"
#include "windows/CommandPalette.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include <string>
#include <vector>

namespace quarn {

class AppEnvironment;
class BrowserWindowState;
class TransitionSlot;
class VeruCommandPalette;
class VeruFloatingPanel;

// The command palette over the whole window while the window's palette is
// visible: a dimming layer that dismisses on a click, and the floating panel
// near the top holding the field and the rows. Each time it is shown the field
// starts from the window's prefill text with the first row selected, and takes
// the keyboard; the rows are rebuilt from the query and from what they show
// (tabs, workspaces, settings). The panel and the dimming layer come and go
// with the animation the visibility was changed in.
class CommandPaletteView : public Gtk::Box {
public:
    CommandPaletteView(BrowserWindowState& state, AppEnvironment& environment);
    ~CommandPaletteView() override;

    // The palette is on screen (it may still be fading out when not).
    bool isShown() const { return shown_; }
    VeruCommandPalette& palette() { return *palette_; }
    Gtk::Button& dimmingLayer() { return *dim_; }
    // The text in the field and the highlighted row.
    const quarn::Property<std::string>& query() const { return query_; }
    const quarn::Property<int>& selection() const { return selection_; }

private:
    void followVisibility();
    void show();
    void hide();
    void refreshRows();
    void hideWhenSettled();

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    CommandPalette model_;
    quarn::Property<std::string> query_;
    quarn::Property<int> selection_{0};
    bool shown_ = false;
    int focusRequests_ = 0;

    Gtk::Overlay* layers_;
    TransitionSlot* dimSlot_;
    TransitionSlot* panelSlot_;
    // Kept referenced: the slots let go of them when they have left.
    Gtk::Button* dim_;
    VeruFloatingPanel* panel_;
    Gtk::Widget* panelHolder_;  // the panel at its width
    VeruCommandPalette* palette_;
    std::vector<sigc::connection> watching_;
    guint settleTick_ = 0;
};

}  // namespace quarn
