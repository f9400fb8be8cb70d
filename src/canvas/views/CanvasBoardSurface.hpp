#pragma once

#include "base/Scheduler.hpp"
#include "base/Uuid.hpp"
#include "canvas/CanvasDropImporter.hpp"
#include "canvas/CanvasSurfaceTransform.hpp"
#include "canvas/views/CanvasCardView.hpp"
#include "canvas/views/CanvasConnectionLayer.hpp"
#include "design/AnimatedValue.hpp"
#include "design/ColorScheme.hpp"
#include "design/MotionToken.hpp"
#include "design/components/Animator.hpp"

#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quarn {

class CanvasController;
class CanvasSelectionBar;
class ScrollWheelReader;
class VeruChip;
class VeruEmptyState;
class VeruGrid;
class VeruSurface;

// The free board surface of the canvas screen: the dot grid, connections,
// group frames, the cards (only those in view, plus one being dragged or
// edited), the snapping guides, the floating selection and zoom bar and the
// empty state. Background clicks, pans, pinches, wheel, drops and keys become
// controller operations; the view keeps no board state of its own.
class CanvasBoardSurface : public Gtk::Widget {
public:
    CanvasBoardSurface(CanvasController& controller, CanvasCardView::Opener open, Scheduler& scheduler);
    ~CanvasBoardSurface() override;

    // Runs fn inside the animation the current motion policy gives `token`.
    static void withMotion(MotionToken token, const std::function<void()>& fn);

    CanvasSurfaceTransform transform() const;
    // The card views built now, by card id. When many cards come into view at
    // once, those nearest the centre are built first and the rest over the
    // following frames; the surface's first frame builds fewer than the others.
    const std::map<Uuid, CanvasCardView*>& cardViews() const { return cards_; }
    CanvasCardView* cardView(const Uuid& cardID) const;
    // The chip of a group's frame (shown only above scale 0.45).
    VeruChip* groupChip(const Uuid& groupID) const;
    Gtk::Widget& surface();
    // The bar's surface; its size springs when the number of selected cards changes.
    Gtk::Widget& bar();
    bool isBarAnimating() const { return barAnimator_.isRunning(); }
    // Whether the bar has yet to show a change (it rebuilds in an idle).
    bool isBarRebuildPending() const;
    VeruEmptyState& emptyState() { return *empty_; }
    ScrollWheelReader& wheel() { return *wheel_; }
    CanvasDropImporter& importer() { return *importer_; }
    const Glib::RefPtr<Gtk::GestureZoom>& pinchGesture() const { return pinch_; }
    const Glib::RefPtr<Gtk::DropTarget>& dropTarget() const { return drop_; }
    // What the last snapshot drew in its own passes (tests and benchmarks).
    struct DrawCounts {
        size_t connections = 0;
        size_t groupFrames = 0;
        size_t guides = 0;
        size_t cardPictures = 0;  // cards copied from their pictures
        size_t cardsInFull = 0;   // cards that drew themselves
        size_t standIns = 0;      // cards in view not built yet, drawn as their plain shape
        size_t standInPaths = 0;  // the paths they were filled and outlined with
    };
    const DrawCounts& lastDrawn() const { return drawn_; }
    // Whether a surface point is bare background (no card, chip, bar, or live group frame).
    bool isBackground(double x, double y);
    // Whether the scale changed within the last moments: cards then show their
    // pictures painted for an earlier scale, and are painted for the new one once it
    // rests. Cards coming into view meanwhile are not built: they show as their plain
    // shape in their colours (and take clicks) until the zoom rests.
    bool isZooming() const { return zooming_; }
    // Cards draw themselves instead of their pictures (tests compare the two).
    void drawCardsInFull(bool inFull);

    // A card in view whose view is not built (yet).
    struct StandIn {
        Uuid id;
        Rect frame;
        std::optional<int> tint;  // a note's palette colour
        bool selected = false;
        bool dimmed = false;
    };
    // A stand-in with its top left on the surface.
    struct PlacedStandIn {
        const StandIn* standIn;
        double x, y;
    };
    // Draws stand-ins in order, each as its panel and fill in one colour and the
    // panel's rim. Those with room between them share one path for each colour;
    // one overlapping another starts a new batch, so the later stays on top.
    // Returns the paths drawn.
    static size_t drawStandIns(cairo_t* cr, const std::vector<PlacedStandIn>& placed, double scale, ColorScheme scheme);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    class Surface;
    friend class Surface;
    void sync();
    void layoutSurface(int width, int height);
    std::pair<int, int> barTargetSize() const;
    std::pair<int, int> barSize();
    void barChanged();
    void drawSurface(const Glib::RefPtr<Gtk::Snapshot>& snapshot);
    cairo_t* cairoIn(GtkSnapshot* snapshot, double x0, double y0, double x1, double y1) const;
    void drawConnections(GtkSnapshot* snapshot);
    void drawGroupFrames(GtkSnapshot* snapshot);
    void drawGuides(GtkSnapshot* snapshot);
    void drawCards(const Glib::RefPtr<Gtk::Snapshot>& snapshot);
    std::optional<Uuid> standInAt(double x, double y) const;
    std::optional<Uuid> unpressedCardAt(double x, double y);
    bool onDrop(const Glib::ValueBase& value, double x, double y);
    bool onKey(guint keyval);

    CanvasController& controller_;
    CanvasCardView::Opener open_;
    std::unique_ptr<CanvasDropImporter> importer_;
    ScrollWheelReader* wheel_ = nullptr;
    Surface* surface_ = nullptr;
    VeruGrid* grid_ = nullptr;
    VeruSurface* barSurface_ = nullptr;
    CanvasSelectionBar* bar_ = nullptr;
    VeruEmptyState* empty_ = nullptr;
    std::map<Uuid, CanvasCardView*> cards_;
    // The cards in view without a view, in the order they are drawn (see drawCards).
    std::vector<StandIn> standIns_;
    // A card under a press that reached the surface instead of the card's view.
    std::optional<Uuid> pressedCard_;
    std::map<Uuid, VeruChip*> chips_;
    double width_ = 0;
    double height_ = 0;
    bool fitPending_ = false;
    double lastPinch_ = 1;
    bool panning_ = false;
    bool laying_ = false;  // inside the surface's allocation
    guint buildTick_ = 0;  // builds the cards in view that one frame left out
    bool drawnOnce_ = false;
    double shownScale_ = 0;
    bool zooming_ = false;
    bool cardsInFull_ = false;
    sigc::connection zoomRest_;
    DrawCounts drawn_;
    CanvasConnectionLayer connectionLayer_;
    // The connections' curves on the canvas, kept until the board changes.
    std::vector<CanvasConnectionLayer::Curve> curves_;
    bool curvesStale_ = true;
    size_t barCount_ = 0;
    AnimatedValue<2> barShape_;
    Animator barAnimator_{*this};

    Glib::RefPtr<Gtk::GestureClick> click_;
    Glib::RefPtr<Gtk::GestureDrag> pan_;
    Glib::RefPtr<Gtk::GestureZoom> pinch_;
    Glib::RefPtr<Gtk::DropTarget> drop_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    std::vector<sigc::connection> connections_;
};

}  // namespace quarn
