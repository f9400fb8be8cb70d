#pragma once

#include "windows/TabHoverPreview.hpp"

#include <gtkmm/box.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <memory>

namespace quarn {

class BrowserTab;
class BrowserWindowState;
class Favicon;
class Scheduler;
class TabMenu;
class VeruProgressIndicator;
class VeruTab;
class VeruTabNamespace;

// One tab of the strip: the design system's tab drawn from the tab and its
// window. A click selects the tab, the close button closes it, resting the
// pointer on an unselected chip opens its preview, a secondary click opens
// its menu; the chip can be dragged (it carries the tab's id) and takes other
// tabs dropped on it, which go right before it.
class TabChip : public Gtk::Widget {
public:
    TabChip(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, std::shared_ptr<VeruTabNamespace> tabNamespace,
            Scheduler& scheduler);
    ~TabChip() override;

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    bool isSelected() const;
    bool isHovering() const { return preview_.hovering(); }
    bool showsPreview() const { return preview_.showsPreview(); }
    bool isTargeted() const { return targeted_; }

    VeruTab& component() { return *component_; }
    // The tab icon now: the loading ring, else the site icon.
    bool showsProgress() const;
    Favicon& favicon() { return *favicon_; }
    VeruProgressIndicator& progressRing() { return *ring_; }
    std::string accessibleLabel() const { return accessibleLabel_; }

    // The chip's event handlers, so that they can be driven directly.
    Glib::RefPtr<Gtk::GestureClick> clickGesture() const { return click_; }
    Glib::RefPtr<Gtk::GestureClick> menuGesture() const { return menuClick_; }
    Glib::RefPtr<Gtk::EventControllerMotion> hoverController() const { return hover_; }
    Glib::RefPtr<Gtk::DragSource> dragSource() const { return dragSource_; }
    Glib::RefPtr<Gtk::DropTarget> dropTarget() const { return dropTarget_; }

    // Present while the preview is shown.
    Gtk::Popover* previewPopover() const { return previewPopover_; }
    // Opens the tab's menu pointing at (x, y) of the chip.
    void openMenu(double x, double y);
    // Present once the menu has been opened.
    TabMenu* menu() const { return menu_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void refresh();
    void refreshSelection();
    void refreshIcon();
    void showPreview(bool shown);

    std::shared_ptr<BrowserTab> tab_;
    BrowserWindowState& state_;
    TabHoverPreview preview_;
    bool targeted_ = false;
    std::string accessibleLabel_;

    Gtk::Box* icon_;
    VeruProgressIndicator* ring_;
    Favicon* favicon_;
    VeruTab* component_;
    Gtk::Popover* previewPopover_ = nullptr;
    TabMenu* menu_ = nullptr;

    Glib::RefPtr<Gtk::GestureClick> click_;
    Glib::RefPtr<Gtk::GestureClick> menuClick_;
    Glib::RefPtr<Gtk::EventControllerMotion> hover_;
    Glib::RefPtr<Gtk::DragSource> dragSource_;
    Glib::RefPtr<Gtk::DropTarget> dropTarget_;
};

}  // namespace quarn
