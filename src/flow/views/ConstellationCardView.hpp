#pragma once

#include "flow/ConstellationController.hpp"
#include "flow/ConstellationItem.hpp"

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/widget.h>

#include <functional>

namespace quarn {

// One tab on the constellation: the full card (picture area above a title bar)
// or the compact row, always in the dark scheme, with the marks of the current,
// picked, cursor and dimmed states. Hovering a full card shows its close button.
class ConstellationCardView : public Gtk::Widget {
public:
    ConstellationCardView(ConstellationItem item, ConstellationMap::CardSize size, std::function<void()> onClose);
    ~ConstellationCardView() override;

    void setItem(ConstellationItem item);
    void setSize(ConstellationMap::CardSize size);
    void setState(const ConstellationController::Card& card);

    const ConstellationItem& item() const { return item_; }
    const ConstellationController::Card& state() const { return state_; }
    bool isHovering() const { return hovering_; }
    bool showsCloseButton() const;
    Gtk::Button& closeButton() { return *close_; }
    // The drawn size: the full card, or a 30-point row as wide.
    int drawnWidth() const;
    int drawnHeight() const;

    // The text the site glyph takes its letter from.
    static std::string siteLabel(const ConstellationItem& item);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void setHovering(bool hovering);
    void syncAccessibility();

    ConstellationItem item_;
    ConstellationMap::CardSize size_;
    ConstellationController::Card state_;
    bool hovering_ = false;
    Gtk::Button* close_;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
};

}  // namespace quarn
