#pragma once

#include "design/UserInterfaceSizeClass.hpp"
#include "flow/FlowMapModel.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <vector>

namespace Gtk {
class Button;
class Label;
class MenuButton;
class PopoverMenu;
class ScrolledWindow;
}  // namespace Gtk

namespace quarn {

class FlowTreeView;
class JourneyRow;
class VeruEmptyState;

// The Flow screen: a header ("Flow", the counts, "Done"), then the empty
// state, or the list of journeys beside the tree of the shown one, or (for a
// compact size class, which the desktop window never reports) one indented
// list of the shown journey. It reads trail snapshots and never changes the
// trail: opening a node, forgetting a journey and leaving go out through the
// callbacks, and "Copy Link" writes the clipboard.
class FlowMapView : public Gtk::Box {
public:
    struct Callbacks {
        std::function<void(const FlowNode&, bool newTab)> onOpen;
        std::function<void(const Uuid& root)> onDeleteJourney;
        std::function<void()> onDismiss;
    };

    FlowMapView(FlowTrail trail, std::optional<Uuid> currentNodeID, bool isPrivate, bool isRecording,
                Callbacks callbacks, std::function<Date()> now = [] { return std::chrono::system_clock::now(); });
    ~FlowMapView() override;

    // A new snapshot from the host: the pick stays; the tree is made again
    // only when the shown journey changes, otherwise it redraws.
    void update(FlowTrail trail, std::optional<Uuid> currentNodeID);
    void setSizeClass(std::optional<UserInterfaceSizeClass> sizeClass);
    // Whether Flow records new pages now (the setting changed while shown).
    void setRecording(bool isRecording);

    const FlowMapModel& model() const { return model_; }
    Gtk::Button& doneButton() { return *done_; }
    Gtk::Label& countsLabel() { return *counts_; }
    VeruEmptyState* emptyState() const { return empty_; }
    FlowTreeView* tree() const { return tree_; }
    // The journey list's buttons in order (regular layout), their rows: the
    // first ones come with the list, the rest a batch per frame after it.
    const std::vector<Gtk::Button*>& journeyButtons() const { return journeyButtons_; }
    bool hasAllJourneyRows() const { return journeyButtons_.size() == model_.journeys().size(); }
    static constexpr size_t kJourneyRowsPerBatch = 24;
    JourneyRow* journeyRow(const Uuid& root) const;
    // The compact list's row buttons, its forget button, the header's journey menu.
    const std::vector<Gtk::Button*>& compactRows() const { return compactRows_; }
    Gtk::Button* compactForgetButton() const { return compactForget_; }
    Gtk::MenuButton* journeyMenuButton() const { return journeyMenu_; }

    // The context menus: a journey row's ("Forget This Journey") and a compact row's.
    void popupJourneyMenu(const Uuid& root, Gtk::Widget& over, double x, double y);
    void popupNodeMenu(const FlowNode& node, Gtk::Widget& over, double x, double y);
    Gtk::PopoverMenu& journeyRowMenu() { return *rowMenu_; }
    Gtk::PopoverMenu& compactNodeMenu() { return *nodeMenu_; }
    Glib::RefPtr<Gio::SimpleActionGroup> actions() const { return actions_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void buildHeader();
    void rebuildContent(bool newTree);
    void replaceTree();
    void fillJourneyList();
    void appendJourneyRows(size_t count);
    void stopJourneyBatches();
    Gtk::Widget& makeCompactList();
    void rebuildJourneyMenu();
    void pick(const Uuid& root, bool animated);

    FlowMapModel model_;
    Callbacks callbacks_;

    Gtk::Label* counts_;
    Gtk::Box* header_;
    Gtk::MenuButton* journeyMenu_ = nullptr;
    Gtk::Button* done_;
    Gtk::Box* content_;
    VeruEmptyState* empty_ = nullptr;
    FlowTreeView* tree_ = nullptr;
    Gtk::ScrolledWindow* treeScroller_ = nullptr;
    Gtk::Box* mapArea_ = nullptr;
    Gtk::ScrolledWindow* listScroller_ = nullptr;
    std::vector<Gtk::Button*> journeyButtons_;
    std::vector<JourneyRow*> journeyRows_;
    Gtk::Box* journeyList_ = nullptr;
    guint journeyTick_ = 0;
    bool journeyTickSeen_ = false;
    std::vector<Gtk::Button*> compactRows_;
    Gtk::Button* compactForget_ = nullptr;

    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::PopoverMenu* rowMenu_;
    Gtk::PopoverMenu* nodeMenu_;
    std::optional<Uuid> menuRoot_;
    std::optional<FlowNode> menuNode_;
};

}  // namespace quarn
