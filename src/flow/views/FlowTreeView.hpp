#pragma once

#include "design/AnimatedValue.hpp"
#include "design/components/Animator.hpp"
#include "flow/FlowMapModel.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/button.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrollable.h>
#include <gtkmm/widget.h>

#include <array>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace quarn {

class FlowNodeCard;

// Puts the node's address on the display's clipboard as plain text,
// replacing whatever it held.
void copyFlowNodeLink(const FlowNode& node, Gtk::Widget& widget);

// The tree of the shown journey, drawn from the model's map: curved lines on
// the canvas below one card per page, the path to the current page in the
// accent gradient. It scrolls natively (a Scrollable in a ScrolledWindow):
// lines are stroked for the visible rectangle only and card widgets exist only
// in and near it, so a journey 400 columns wide costs what the window shows.
// Cards that leave that area are handed to the pages that come into it.
// The first show centres the current card and lets the cards slide in column
// by column; cards that join later stand in place.
// The interface comes first so that it is part of the type before the widget
// is instantiated.
class FlowTreeView : public Gtk::Scrollable, public Gtk::Widget {
public:
    using OpenHandler = std::function<void(const FlowNode&, bool newTab)>;

    FlowTreeView(const FlowMapModel& model, OpenHandler onOpen);
    ~FlowTreeView() override;

    // The model took a new snapshot of the same journey: draw it again.
    void refresh();

    bool hasAppeared() const { return appeared_; }
    // The card widget of a node while it shows that node (in or near the visible area).
    Gtk::Button* cardButton(const Uuid& id) const;
    FlowNodeCard* card(const Uuid& id) const;
    size_t cardCount() const { return cards_.size(); }
    // Card widgets kept, hidden, for pages still to come into view.
    size_t spareCardCount() const { return spare_.size(); }
    // The visible part of the canvas, in canvas points.
    Rect visibleArea() const;
    // Entrance progress of a card: 0 waiting, 1 in place.
    double entranceProgress(const Uuid& id) const;
    // Whether the card takes part in the entrance of the first show (a card
    // that came with a later snapshot stands in place).
    bool isEntering(const Uuid& id) const { return entering_.contains(id); }
    // Its offset across, now (negative while sliding in).
    double entranceShift(const Uuid& id) const;
    // How many lines the last drawing stroked.
    size_t lastStrokedLines() const { return lastStroked_; }

    void popupNodeMenu(const Uuid& id, double x, double y);
    Gtk::PopoverMenu& nodeMenu() { return *menu_; }
    Glib::RefPtr<Gio::SimpleActionGroup> nodeActions() const { return actions_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Slot {
        Gtk::Button* button;
        FlowNodeCard* card;
        size_t index;  // position in the map's placed list: its z-order
    };

    void adjustmentsChanged();
    void syncCards(const Rect& near);
    Slot makeCard(size_t index);
    void giveCard(Slot& slot, size_t index);
    void appear(int width, int height);
    double progressOf(const Uuid& id, int64_t column) const;

    const FlowMapModel& model_;
    OpenHandler onOpen_;
    Glib::RefPtr<Gtk::Adjustment> hadjustment_;
    Glib::RefPtr<Gtk::Adjustment> vadjustment_;
    sigc::connection hchanged_;
    sigc::connection vchanged_;
    std::unordered_map<Uuid, Slot> cards_;
    std::vector<Slot> spare_;  // out of view, not drawn, ready for another page
    bool appeared_ = false;
    double reduceShift_ = FlowMapModel::kEntranceOffset;
    std::unordered_set<Uuid> entering_;  // the cards of the first show
    std::array<AnimatedValue<1>, FlowMapModel::kEntranceSteps + 1> entrance_;
    Animator animator_;
    size_t lastStroked_ = 0;

    Gtk::PopoverMenu* menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::optional<FlowNode> menuNode_;
};

}  // namespace quarn
