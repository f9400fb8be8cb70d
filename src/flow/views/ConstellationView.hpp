#pragma once

#include "base/Property.hpp"
#include "design/AnimatedValue.hpp"
#include "design/components/Animator.hpp"
#include "flow/ConstellationController.hpp"

#include <gdkmm/texture.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace quarn {

class ConstellationCardView;
class ScrollWheelReader;
class VeruChip;
class VeruIconButton;
class VeruSearchField;

// The full-window map of a window's tabs: halos and links drawn in one node,
// cluster chips and cards above them, the header on top and the selection bar
// and controls below. Pans by drag and wheel, zooms by Ctrl+wheel, pinch and
// buttons; the keyboard moves a cursor over the cards. Every action goes out
// through the callbacks. Escape clears the pick, else dismisses; "Done" acts
// only when the map did not take the key.
class ConstellationView : public Gtk::Widget {
public:
    struct Inputs {
        std::vector<ConstellationItem> items;
        std::optional<Uuid> selectedID;
        bool isPrivate = false;
        // Picture and icon of a tab; none when there is none.
        std::function<Glib::RefPtr<Gdk::Texture>(const Uuid&)> thumbnail;
        std::function<Glib::RefPtr<Gdk::Texture>(const Uuid&)> icon;
    };

    // Motion follows VeruEnvironment's policy for what the view animates itself
    // (the entrance, the bottom stack) and MotionPolicy::current() for what the
    // controller animates (viewport buttons, drops).
    ConstellationView(Inputs inputs, ConstellationController::Callbacks callbacks, bool compact);
    ~ConstellationView() override;

    // New inputs from the host; the view's state stays.
    void setInputs(Inputs inputs);
    void setCompact(bool compact);

    // New card widgets made at once (the view's size unknown, the first in item
    // order). The rest come later: those near the view on the following frames,
    // nearest its middle first, and once none near waits, the others between
    // frames, a few a frame.
    static constexpr size_t kCardsBuiltPerFrame = 40;
    static constexpr size_t kNearCardsPerFrame = 6;
    static constexpr size_t kFarCardsPerFrame = 24;
    // How far beyond the view a card counts as near.
    static constexpr double kNearMargin = 240;

    ConstellationController& controller() { return controller_; }
    Gtk::Widget& mapLayer();
    // The chips' and cards' parent, moved by a pan.
    Gtk::Widget& cardPlane();
    // Pictures of the plane painted so far.
    size_t planePaints() const;
    // How much the kept picture is scaled to show a running zoom: 1 while the map
    // shows as painted for its scale.
    double pictureStretch() const;
    // The card widgets made so far, in item order; none for a tab still waiting for its batch.
    const std::vector<ConstellationCardView*>& cards() const { return cards_; }
    ConstellationCardView* cardFor(const Uuid& id) const;
    // Whether every tab has its card widget.
    bool hasAllCards() const { return waiting_.empty(); }
    std::vector<VeruChip*> chips() const { return chips_; }
    Gtk::Button& doneButton() { return *done_; }
    VeruSearchField& searchField() { return *search_; }
    // The selection bar, above the controls row while tabs are picked.
    Gtk::Widget& selectionBar() { return *barSurface_; }
    // Whether the bar is (coming) in, and how far it is in: 0 … 1 (past 1 while it springs).
    bool selectionBarShown() const { return barShown_; }
    double selectionBarProgress() const { return barProgress_; }
    bool selectionBarMoving() const { return bottomMotion_.isRunning(); }
    Gtk::Label& selectionLabel() { return *selectionLabel_; }
    Gtk::Button& groupButton() { return *groupButton_; }
    Gtk::Button& closeButton() { return *closeButton_; }
    Gtk::Button& clearButton() { return *clearButton_; }
    Gtk::Label& countsLabel() { return *counts_; }
    VeruChip& lightViewChip() { return *lightChip_; }
    bool hasZoomButtons() const;
    // The cards have come in (at once without motion).
    bool hasEntered() const { return entranceStarted_ && entranceTick_ == 0; }
    // Opens the card's context menu (the secondary button does the same).
    void showCardMenu(const Uuid& id);
    Gtk::Widget* openMenu() const { return menu_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    class MapLayer;
    class Plane;
    void rebuildCards();
    enum class Reach { any, near, far };
    // Makes up to `count` waiting cards of that reach, nearest the view's middle
    // first; how many it made.
    size_t makeWaiting(size_t count, Reach reach);
    void scheduleWaiting();
    bool makeFarCards();
    ConstellationCardView* makeCard(const ConstellationItem& item);
    void rebuildChips();
    void refresh(ConstellationController::ChangeKind kind);
    void refreshRows();
    ConstellationCardView* cardAt(double x, double y);
    bool onKey(guint keyval, Gdk::ModifierType state);

    ConstellationController controller_;
    std::function<Glib::RefPtr<Gdk::Texture>(const Uuid&)> thumbnail_;
    std::function<Glib::RefPtr<Gdk::Texture>(const Uuid&)> icon_;
    quarn::Property<std::string> query_;
    MapLayer* layer_;
    Plane* plane_;
    // Chips and cards are placed again on the next layout (a pan only moves the plane).
    bool relayout_ = true;
    // Counts changes to what the plane's picture shows beside its children.
    uint64_t drawGeneration_ = 0;
    // Each chip's and card's reach on the plane, from the last layout.
    std::vector<graphene_rect_t> chipBounds_;
    std::vector<graphene_rect_t> cardBounds_;
    ScrollWheelReader* wheel_;
    Gtk::Box* header_;
    Gtk::Widget* barSurface_;
    Gtk::Widget* controlsSurface_;
    bool barShown_ = false;
    double barProgress_ = 0;
    AnimatedValue<1> barMotion_;
    Animator bottomMotion_{*this};
    Gtk::Label* title_;
    Gtk::Label* counts_;
    VeruChip* lightChip_;
    Gtk::Button* done_;
    Gtk::Label* selectionLabel_;
    Gtk::Button* groupButton_;
    Gtk::Button* closeButton_;
    Gtk::Button* clearButton_;
    VeruSearchField* search_;
    VeruIconButton* zoomOut_;
    VeruIconButton* zoomIn_;
    std::vector<ConstellationCardView*> cards_;
    std::vector<size_t> cardIndex_;  // each card's item index
    // Item indices of the tabs still without a card, and of the cards made since
    // the last layout, which the next one places alone.
    std::vector<size_t> waiting_;
    std::vector<size_t> unplaced_;
    // Item indices of the cards placed while still coming in, placed again on each layout.
    std::vector<size_t> entering_;
    // What was placed since the plane last drew: every chip and card, or these cards.
    bool laidOutAll_ = true;
    std::unordered_set<Gtk::Widget*> placed_;
    guint buildTick_ = 0;
    sigc::connection buildIdle_;
    int64_t farFrame_ = -1;
    size_t farMade_ = 0;
    std::vector<VeruChip*> chips_;
    Gtk::Widget* menu_ = nullptr;
    Glib::RefPtr<Gtk::GestureDrag> pan_;
    Glib::RefPtr<Gtk::GestureZoom> pinch_;
    Glib::RefPtr<Gtk::GestureClick> background_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    bool appearQueued_ = false;
    // The cards' entrance, 0 … 1, per tab; tabs that join later enter at once.
    std::map<Uuid, AnimatedValue<1>> entrance_;
    bool entranceStarted_ = false;
    guint entranceTick_ = 0;
    // Frames of the controller's motion (viewport buttons, a dropped card).
    guint motionTick_ = 0;
    void followMotion();
    void startEntrance();
    // A card's entrance, 0 … 1 (past 1 while it springs); `entering` tells
    // whether it still moves.
    double entranceProgress(const Uuid& id, bool* entering = nullptr) const;
    static double now();
    sigc::connection queryConnection_;
    sigc::connection appearIdle_;
    sigc::connection zoomRest_;
};

}  // namespace quarn
