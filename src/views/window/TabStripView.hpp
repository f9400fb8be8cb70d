#pragma once

#include "base/Uuid.hpp"
#include "design/AnimatedValue.hpp"
#include "design/components/Animator.hpp"

#include <gtkmm/box.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <vector>

namespace quarn {

class AppEnvironment;
class BrowserWindowState;
class TabChip;
class VeruIconButton;
class VeruTabNamespace;

// The horizontal tab strip under the toolbar: a sideways-scrolling row with a
// chip for every visible tab, then the constellation and new-tab buttons.
// Chips come and go with a transition, the row's layout springs into place
// when tabs open, close or move, and the selected chip is scrolled into view.
// A tab dropped on the strip outside any chip moves to the end.
class TabStripView : public Gtk::Box {
public:
    TabStripView(BrowserWindowState& state, AppEnvironment& environment);
    ~TabStripView() override;

    // The chips of the visible tabs, in order (not those still leaving).
    std::vector<TabChip*> chips() const;
    TabChip* chip(const Uuid& id) const;
    // Chips removed from the row that are still fading out.
    size_t leavingCount() const;

    Gtk::ScrolledWindow& scroller() { return scroller_; }
    VeruIconButton& constellationButton() { return *constellationButton_; }
    VeruIconButton& newTabButton() { return *newTabButton_; }
    Glib::RefPtr<Gtk::DropTarget> dropTarget() const { return dropTarget_; }

private:
    class ChipRow;

    void refreshTabs();
    void observeTabs();
    void selectionChanged();
    // Scrolls the least distance that shows the chip of `id`.
    void reveal(const Uuid& id);

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    std::shared_ptr<VeruTabNamespace> selection_;
    Gtk::ScrolledWindow scroller_;
    ChipRow* row_;
    VeruIconButton* constellationButton_;
    VeruIconButton* newTabButton_;
    Glib::RefPtr<Gtk::DropTarget> dropTarget_;
    std::vector<sigc::connection> tabConnections_;
    std::optional<Uuid> pendingReveal_;
    AnimatedValue<1> scroll_;
    Animator animator_;
};

}  // namespace quarn
