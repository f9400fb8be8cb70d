#pragma once

#include "design/components/VeruBin.hpp"
#include "design/components/VeruProgressIndicator.hpp"

#include <gtkmm/button.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

#include <memory>

namespace quarn {

class BrowserTab;
class BrowserWindowState;
class Favicon;
class HoverRow;
class TabMenu;
class VeruSymbolView;

// One tab in the tabs panel: its icon (a spinner while loading, faded while
// suspended), title and marks, with a close button under the pointer. A
// click selects the tab, a secondary click opens the tab menu; the row drags
// the tab's id and takes tabs dropped on it, which go right before it.
class TabRow : public VeruBin {
public:
    static constexpr double height = 30;
    static constexpr double groupIndent = 12;
    static constexpr double suspendedIconOpacity = 0.45;

    TabRow(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, bool inGroup);
    ~TabRow() override;

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    bool isSelected() const;
    bool isHovering() const { return hovering_; }
    bool isTargeted() const { return targeted_; }
    // Drawn indented under its group's header.
    bool isInGroup() const { return inGroup_; }
    bool showsSpinner() const { return spinner_->get_visible(); }
    Favicon& favicon() { return *favicon_; }
    Gtk::Label& titleLabel() { return *title_; }
    bool showsSuspendedMark() const;
    bool showsSplitMark() const;
    Gtk::Button& closeButton() { return *close_; }

    Glib::RefPtr<Gtk::GestureClick> clickGesture() const { return click_; }
    Glib::RefPtr<Gtk::GestureClick> menuGesture() const { return menuClick_; }
    Glib::RefPtr<Gtk::EventControllerMotion> hoverController() const { return hover_; }
    Glib::RefPtr<Gtk::DragSource> dragSource() const { return dragSource_; }
    Glib::RefPtr<Gtk::DropTarget> dropTarget() const { return dropTarget_; }

    // Opens the tab's menu pointing at (x, y) of the row.
    void openMenu(double x, double y);
    TabMenu* menu() const { return menu_; }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void refresh();
    void refreshIcon();
    void setHovering(bool hovering);

    std::shared_ptr<BrowserTab> tab_;
    BrowserWindowState& state_;
    bool hovering_ = false;
    bool shownSelected_ = false;
    bool targeted_ = false;
    bool inGroup_;

    HoverRow* row_;
    VeruProgressIndicator* spinner_;
    Favicon* favicon_;
    Gtk::Label* title_;
    VeruSymbolView* suspendedMark_;
    VeruSymbolView* splitMark_;
    Gtk::Button* close_;
    TabMenu* menu_ = nullptr;

    Glib::RefPtr<Gtk::GestureClick> click_;
    Glib::RefPtr<Gtk::GestureClick> menuClick_;
    Glib::RefPtr<Gtk::EventControllerMotion> hover_;
    Glib::RefPtr<Gtk::DragSource> dragSource_;
    Glib::RefPtr<Gtk::DropTarget> dropTarget_;
};

}  // namespace quarn
