#include "canvas/views/CanvasBoardSurface.hpp"

#include "base/I18n.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "canvas/CanvasSurfaceActions.hpp"
#include "canvas/CanvasZoom.hpp"
#include "canvas/views/CanvasSelectionBar.hpp"
#include "design/AnimationTransaction.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/Veru.hpp"
#include "design/VeruLevel.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/ScrollWheelReader.hpp"
#include "design/components/VeruChip.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruGrid.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruWidgets.hpp"
#include "platform/gtk/PixbufPngEncoder.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/popovermenu.h>

#include <gdk/gdk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarn {

namespace {

constexpr double kGridSpacing = 32;
// Distance in surface points a drag must cover before it pans. A shorter one leaves panning_
// false, so the release still counts as a click.
constexpr double kPanStart = 4;
// New card views made in one frame; more wait for the following frames.
constexpr size_t kCardsBuiltPerFrame = 40;
// Fewer in the frame that first shows the surface: it also lays out and draws the
// screen around it, and its cards are the first to use their fonts and symbols.
constexpr size_t kCardsBuiltInFirstFrame = 12;
// A zoom has rested once the scale stayed this long; then the cards' pictures are
// painted for it.
constexpr unsigned kZoomRestMs = 150;
// How far a zoom frame enlarges or shrinks a card's picture before painting it
// anew (blur one way; the other way its pixels merely thin out, which a picture
// painted anew costs far more than), and how many cards one frame paints anew for
// a changed scale; the others wait for the next frames.
constexpr double kMostPictureEnlarging = 2;
// With these two limits a picture painted at scale 1 is kept during a zoom for scales from 0.25 to
// 2.
constexpr double kMostPictureShrinking = 4;
constexpr size_t kPicturesPaintedPerFrame = 24;

// The result holds a value for any card, which is why callers dereference it without a check.
std::optional<Rect> frameOf(const CanvasCard& card) {
    return Rect{card.x, card.y, card.width, card.height};
}

void setSource(cairo_t* cr, const Rgba& color) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius over half the shorter side would make the corner arcs overlap: a box of 10 by 40
    // with radius 18 gets 5.
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}  // namespace

// Holds the bar's content at its natural size, centred and cut to whatever size the
// bar's surface has while that size springs to a new one.
class BarFrame : public Gtk::Widget {
public:
    explicit BarFrame(Gtk::Widget& content) : Glib::ObjectBase("QuarnCanvasBarFrame") {
        set_overflow(Gtk::Overflow::HIDDEN);
        content.set_parent(*this);
        VeruWidgets::unparentChildrenOnDestroy(*this);
    }
    // The content was parented by hand, and GTK expects a widget to have no children left when it
    // is finalized.
    ~BarFrame() override { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        // Asked without a limit in the other direction, so the natural size does not depend on the
        // size the bar's surface happens to have in the middle of a spring.
        get_first_child()->measure(orientation, -1, minimum, natural, minimumBaseline, naturalBaseline);
        minimum = 0;  // the content is cut, never squeezed
        minimumBaseline = naturalBaseline = -1;
    }
    void size_allocate_vfunc(int width, int height, int) override {
        Gtk::Widget& content = *get_first_child();
        int minW, natW, minH, natH, ignore;
        content.measure(Gtk::Orientation::HORIZONTAL, -1, minW, natW, ignore, ignore);
        // The content gets at least its natural size. With 200 points given and 260 needed it is
        // 260 wide and starts at -30, so the hidden overflow cuts 30 points from either side.
        const int w = std::max(width, natW);
        content.measure(Gtk::Orientation::VERTICAL, w, minH, natH, ignore, ignore);
        const int h = std::max(height, natH);
        content.size_allocate({(width - w) / 2, (height - h) / 2, w, h}, -1);
    }
};

// The layer stack itself: lays out and draws on behalf of the board view.
class CanvasBoardSurface::Surface : public Gtk::Widget {
public:
    explicit Surface(CanvasBoardSurface& board) : Glib::ObjectBase("QuarnCanvasSurface"), board_(board) {
        set_name("canvas-surface");
        set_overflow(Gtk::Overflow::HIDDEN);
        set_hexpand(true);
        set_vexpand(true);
        VeruWidgets::unparentChildrenOnDestroy(*this);
    }
    ~Surface() override { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }
    // The menu of the group chip last right-clicked, or null before the first. It is a child of
    // that chip, and layoutSurface presents it again when the chip is placed.
    Gtk::PopoverMenu* chipMenu = nullptr;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        // The surface asks for no room of its own, so cards lying far out on the canvas do not
        // make the window grow.
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
    }
    void size_allocate_vfunc(int width, int height, int) override { board_.layoutSurface(width, height); }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override { board_.drawSurface(snapshot); }

private:
    CanvasBoardSurface& board_;
};

CanvasBoardSurface::CanvasBoardSurface(CanvasController& controller, CanvasCardView::Opener open, Scheduler& scheduler)
    : Glib::ObjectBase("QuarnCanvasBoardSurface"), controller_(controller), open_(std::move(open)) {
    set_name("canvas-board");
    set_focusable(true);
    VeruWidgets::unparentChildrenOnDestroy(*this);
    set_hexpand(true);
    set_vexpand(true);
    importer_ = std::make_unique<CanvasDropImporter>(controller_, std::make_shared<PixbufPngEncoder>(), scheduler);

    surface_ = Gtk::make_managed<Surface>(*this);
    wheel_ = Gtk::make_managed<ScrollWheelReader>(
        [this](double dx, double dy, bool command) { CanvasSurfaceActions::scroll(controller_, dx, dy, command); });
    wheel_->setChild(surface_);
    wheel_->set_parent(*this);

    connectionLayer_.setScaleLimits(CanvasZoom::kMinScale, CanvasZoom::kMaxScale);
    // Parented first, so it stays the surface's first child. sync relies on this when it inserts
    // new chips right behind it.
    grid_ = Gtk::make_managed<VeruGrid>(controller_.viewport(), kGridSpacing);
    grid_->set_parent(*surface_);

    // The closure reads the members when it is called, so the bar gets the size of the latest
    // layout and not the one from this moment.
    bar_ = Gtk::make_managed<CanvasSelectionBar>(controller_, [this] { return std::pair{width_, height_}; });
    bar_->set_margin_start(8);
    bar_->set_margin_end(8);
    bar_->set_margin_top(5);
    bar_->set_margin_bottom(5);
    barSurface_ = Gtk::make_managed<VeruSurface>(VeruLevel::floating, 20);
    barSurface_->setChild(Gtk::make_managed<BarFrame>(*bar_));
    barSurface_->set_parent(*surface_);
    // The starting count, against which barChanged tells a change in the selection from other
    // rebuilds.
    barCount_ = controller_.selection().size();
    bar_->onRebuilt = [this] { barChanged(); };

    empty_ = Gtk::make_managed<VeruEmptyState>(
        "rectangle.3.group", tr("An empty canvas"),
        tr("Drop links, text and images here, add the current page, or double-click anywhere to write a note."));
    // Presses pass through the message to the surface below, so a double click on an empty board
    // can still write a note.
    empty_->set_can_target(false);
    empty_->set_parent(*surface_);

    // Background: a click clears, a double click writes a note, a drag pans.
    click_ = Gtk::GestureClick::create();
    click_->set_button(GDK_BUTTON_PRIMARY);
    click_->signal_pressed().connect([this](int presses, double x, double y) {
        pressedCard_.reset();
        if (!isBackground(x, y)) {
            // Remembers a card whose view did not take the press, so that the release handler can
            // act for it. It stays empty when the view was pressed itself, or when the press hit a
            // chip or the bar.
            pressedCard_ = unpressedCardAt(x, y);
            return;
        }
        grab_focus();
        // The first click of the pair has already been released by now, and has run
        // clickBackground unless it turned into a pan.
        if (presses == 2) CanvasSurfaceActions::addNote(controller_, transform(), {x, y});
    });
    click_->signal_released().connect([this](int presses, double x, double y) {
        if (pressedCard_) {
            // Clicked as the card's view would have been.
            const Uuid id = *std::exchange(pressedCard_, std::nullopt);
            // The modifier keys count as they are at the release, not as they were at the press.
            const auto state = click_->get_current_event_state();
            const auto held = [&](Gdk::ModifierType m) { return (state & m) == m; };
            if (presses == 2) {
                // Looked up again by id, because the card may have left the board since the press.
                if (const auto* card = controller_.board().findCard(id))
                    CanvasCardActions::doubleClick(controller_, *card, open_);
            } else if (presses == 1) {
                CanvasCardActions::click(controller_, id, held(Gdk::ModifierType::CONTROL_MASK),
                                         held(Gdk::ModifierType::SHIFT_MASK));
            }
            return;
        }
        // panning_ keeps its value after a drag ends and is cleared when the next one begins. So
        // it does not matter which of the two gestures reports the release first: the end of a pan
        // is not taken for a click.
        if (presses == 1 && !panning_ && isBackground(x, y)) CanvasSurfaceActions::clickBackground(controller_);
    });
    surface_->add_controller(click_);

    pan_ = Gtk::GestureDrag::create();
    pan_->set_button(GDK_BUTTON_PRIMARY);
    pan_->signal_drag_begin().connect([this](double x, double y) {
        panning_ = false;
        if (!isBackground(x, y)) pan_->set_state(Gtk::EventSequenceState::DENIED);
    });
    pan_->signal_drag_update().connect([this](double dx, double dy) {
        // A move of 3 across and 2 down is about 3.6 long, under 4, and is ignored. Once the pan
        // has begun, coming back closer to the start still moves the canvas.
        if (!panning_ && std::hypot(dx, dy) < kPanStart) return;
        panning_ = true;
        // GTK counts dx and dy from the start of the drag, not from the previous update, so they
        // must not be added up by whoever receives them.
        CanvasSurfaceActions::pan(controller_, dx, dy);
    });
    pan_->signal_drag_end().connect([this](double, double) {
        if (panning_) CanvasSurfaceActions::endPan(controller_);
    });
    surface_->add_controller(pan_);

    pinch_ = Gtk::GestureZoom::create();
    // GTK reports the scale relative to the fingers' distance at the start, so a new pinch begins
    // at 1.
    pinch_->signal_begin().connect([this](Gdk::EventSequence*) { lastPinch_ = 1; });
    pinch_->signal_scale_changed().connect([this](double scale) {
        // Compares with the last scale passed on, so slow movement still adds up: 1.004 and 1.008
        // are dropped, then 1.012 goes through.
        if (std::abs(scale - lastPinch_) < 0.01) return;
        lastPinch_ = scale;
        CanvasSurfaceActions::pinch(controller_, scale);
    });
    pinch_->signal_end().connect([this](Gdk::EventSequence*) { CanvasSurfaceActions::endPinch(controller_); });
    add_controller(pinch_);

    // Created without a type because it takes several, listed on the next line. A type added there
    // needs its own branch in onDrop, which otherwise refuses the drop.
    drop_ = Gtk::DropTarget::create(G_TYPE_INVALID, Gdk::DragAction::COPY);
    drop_->set_gtypes({GDK_TYPE_FILE_LIST, GDK_TYPE_TEXTURE, G_TYPE_STRING});
    drop_->signal_drop().connect([this](const Glib::ValueBase& value, double x, double y) {
        // Drop coordinates are the board's; the surface fills it.
        return onDrop(value, x, y);
    }, false);
    add_controller(drop_);

    keys_ = Gtk::EventControllerKey::create();
    keys_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) { return onKey(keyval); }, false);
    add_controller(keys_);

    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action_with_parameter("ungroup", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& v) {
        auto groupID = Uuid::parse(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(v).get().raw());
        // A target that does not parse as an id leaves the board unchanged.
        if (!groupID) return;
        controller_.mutate([&](CanvasBoard& board) { board.ungroup(*groupID, CanvasBoard::now()); });
    });
    // The prefix makes the action reachable as "board.ungroup" from the chip menus, whose chain of
    // parents leads up to this widget.
    insert_action_group("board", actions);

    // Showing the board asks for a fit but does not do it here, since the size may not be known
    // yet. layoutSurface does it once it has a width and a height.
    signal_map().connect([this] { fitPending_ = true; queue_allocate(); });

    auto resync = [this](const auto&) { sync(); };
    // The curves are held in canvas points, so a change of the board makes them stale, while
    // panning, zooming and selecting go on using the same list.
    connections_.push_back(controller_.board.observe([this](const auto&) {
        curvesStale_ = true;
        sync();
    }));
    connections_.push_back(controller_.selection.observe(resync));
    connections_.push_back(controller_.editing.observe(resync));
    connections_.push_back(controller_.query.observe(resync));
    // Guides are painted without widgets of their own, so a redraw is enough and sync is not
    // needed.
    connections_.push_back(controller_.guides.observe([this](const auto&) { surface_->queue_draw(); }));
    connections_.push_back(controller_.viewport.observe([this](const VeruViewport& viewport) {
        grid_->setViewport(viewport);
        sync();
    }));
    // Runs last, because it dereferences the grid, the bar and the empty message made above.
    sync();
}

CanvasBoardSurface::~CanvasBoardSurface() {
    // The observers and the zoom timer capture this, so they are cut off before the widget goes.
    // Otherwise a later change in the controller would call into a destroyed object.
    for (auto& c : connections_) c.disconnect();
    zoomRest_.disconnect();
    // A surface going with its window no longer has its widget here; GTK drops the tick with it.
    if (buildTick_ && gobj()) remove_tick_callback(buildTick_);
    VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
}

void CanvasBoardSurface::withMotion(MotionToken token, const std::function<void()>& fn) {
    withAnimation(token, fn);
}

// The bar's size for what it shows now: its natural size, at most the surface's
// width less 12 points each side.
std::pair<int, int> CanvasBoardSurface::barTargetSize() const {
    int minW, natW, minH, natH, ignore;
    bar_->measure(Gtk::Orientation::HORIZONTAL, -1, minW, natW, ignore, ignore);
    bar_->measure(Gtk::Orientation::VERTICAL, natW, minH, natH, ignore, ignore);
    // On a surface 300 points wide the bar gets at most 276. On one narrower than 24 points the
    // limit is 0, not a negative width.
    return {std::min(natW, std::max(0, static_cast<int>(width_) - 24)), natH};
}

// The bar's size this frame: on its way to the target while a spring runs.
std::pair<int, int> CanvasBoardSurface::barSize() {
    const auto [w, h] = barTargetSize();
    const AnimatedValue<2>::Vector target{static_cast<double>(w), static_cast<double>(h)};
    // Without a spring the shape follows the target at once, which also leaves it at the size last
    // laid out.
    if (!barAnimator_.isRunning()) {
        barShape_.jumpTo(target);
        return {w, h};
    }
    // The content may change its size again while the spring runs. The spring is then sent to the
    // new target with the animation it already has.
    if (barShape_.target() != target) barShape_.animateTo(target, barShape_.animation(), Animator::now());
    const auto now = barShape_.valueAt(Animator::now());
    return {static_cast<int>(std::lround(now[0])), static_cast<int>(std::lround(now[1]))};
}

// A change in the number of selected cards springs the bar to its new size; other
// changes (the zoom level, the connect prompt) resize it at once.
void CanvasBoardSurface::barChanged() {
    const size_t count = controller_.selection().size();
    const bool countChanged = count != barCount_;
    barCount_ = count;
    // A bar that is unmapped or has no width yet has no size on screen to spring from, so it takes
    // the new one directly.
    if (countChanged && barSurface_->get_mapped() && barSurface_->get_width() > 0) {
        const auto [w, h] = barTargetSize();
        // Starts from the size on screen. If a spring is already running, barShape_ is left alone,
        // since a jump would show as a jerk. Each step of the animation merely queues a layout, in
        // which barSize reads the shape.
        if (!barAnimator_.isRunning())
            barShape_.jumpTo({static_cast<double>(barSurface_->get_width()),
                              static_cast<double>(barSurface_->get_height())});
        barAnimator_.animate(barShape_, {static_cast<double>(w), static_cast<double>(h)},
                             VeruEnvironment::animation(*this, MotionToken::spring),
                             [this](const AnimatedValue<2>::Vector&) { surface_->queue_allocate(); });
    }
    surface_->queue_allocate();
}

// Built from the size stored by the last layout, so layoutSurface has to store a new size before
// anything there converts points.
CanvasSurfaceTransform CanvasBoardSurface::transform() const {
    return {controller_.viewport(), width_, height_};
}

CanvasCardView* CanvasBoardSurface::cardView(const Uuid& cardID) const {
    auto it = cards_.find(cardID);
    return it == cards_.end() ? nullptr : it->second;
}

VeruChip* CanvasBoardSurface::groupChip(const Uuid& groupID) const {
    auto it = chips_.find(groupID);
    return it == chips_.end() ? nullptr : it->second;
}

Gtk::Widget& CanvasBoardSurface::surface() {
    return *surface_;
}

Gtk::Widget& CanvasBoardSurface::bar() {
    return *barSurface_;
}

bool CanvasBoardSurface::isBarRebuildPending() const { return bar_ && bar_->isRebuildPending(); }

bool CanvasBoardSurface::isBackground(double x, double y) {
    auto* picked = surface_->pick(x, y, Gtk::PickFlags::DEFAULT);
    if (picked != surface_ && picked != grid_) return false;
    if (standInAt(x, y)) return false;
    const double scale = controller_.viewport().scale;
    // At a scale of 0.45 or less, group frames let the press through, so a board seen from afar
    // can be panned from inside a group.
    if (!CanvasZoom::showsGroupChips(scale)) return true;
    const auto t = transform();
    const Point at = t.toCanvas({x, y});
    for (const auto& frame : controller_.board().groupFrames()) {
        if (frame && at.x >= frame->x && at.x <= frame->x + frame->width && at.y >= frame->y &&
            at.y <= frame->y + frame->height)
            return false;
    }
    return true;
}

// The topmost card standing in at a surface point.
std::optional<Uuid> CanvasBoardSurface::standInAt(double x, double y) const {
    const Point at = transform().toCanvas({x, y});
    // standIns_ is sorted from back to front, so searching from its end meets the topmost one
    // first.
    for (auto it = standIns_.rbegin(); it != standIns_.rend(); ++it) {
        const Rect& f = it->frame;
        if (at.x >= f.x && at.x <= f.x + f.width && at.y >= f.y && at.y <= f.y + f.height) return it->id;
    }
    return std::nullopt;
}

// The card under a press the card's view did not get: one standing in, or one
// built under a pointer that has not moved since (the press goes where the
// pointer last moved onto).
std::optional<Uuid> CanvasBoardSurface::unpressedCardAt(double x, double y) {
    auto* picked = surface_->pick(x, y, Gtk::PickFlags::DEFAULT);
    if (picked == surface_ || picked == grid_) return standInAt(x, y);
    // The pick gives the innermost widget, which may be a part of a card, so this climbs the
    // parents until it reaches the card's view or the surface.
    for (Gtk::Widget* w = picked; w && w != surface_; w = w->get_parent())
        if (auto* view = dynamic_cast<CanvasCardView*>(w)) {
            // The view got the press and will answer the release itself. Returning its id as well
            // would carry out the click twice.
            if (view->isPressed()) return std::nullopt;
            return view->card().id;
        }
    return std::nullopt;
}

void CanvasBoardSurface::drawCardsInFull(bool inFull) {
    cardsInFull_ = inFull;
    sync();
}

// Reached in two ways: from observers, the zoom timer and the tick, where it ends by asking for a
// layout and a redraw, and from within layoutSurface, where laying_ keeps it from asking for
// either. Views it no longer wants are unparented here, so no pointer to a card view may be held
// across a call.
void CanvasBoardSurface::sync() {
    const auto& board = controller_.board();
    const auto t = transform();
    const double scale = controller_.viewport().scale;
    // No value means no search, and nothing is dimmed. A set without ids means a search without a
    // hit, and then the cards are dimmed.
    std::optional<std::set<Uuid>> matching;
    if (!controller_.query().empty()) {
        matching.emplace();
        for (const auto& card : board.search(controller_.query())) matching->insert(card.id);
    }
    // Until a layout has given a size no card counts as visible, and a card outside an edit or a
    // drag gets no view.
    const bool sized = width_ > 0 && height_ > 0;
    if (scale != shownScale_) {
        // A first scale, or a change while there are no views, is not treated as a zoom: there are
        // no pictures worth keeping, and cards may be built right away.
        if (shownScale_ > 0 && !cards_.empty()) {
            zooming_ = true;
            // Started over at each change, so the 150 ms count from the last one. The handler
            // returns false and so fires once.
            zoomRest_.disconnect();
            zoomRest_ = Glib::signal_timeout().connect(
                [this] {
                    zooming_ = false;
                    sync();
                    return false;
                },
                kZoomRestMs);
        }
        shownScale_ = scale;
    }
    grid_->setMoving(zooming_);
    // While a zoom runs, a card keeps the picture it has, shown scaled, while
    // that stays within bounds. Once the scale rests, the pictures are painted
    // for it over the next frames, so that no frame paints them all.
    size_t repaints = 0;
    bool repaintsLeft = false;
    auto pictureScaleOf = [&](const CanvasCardView& view) {
        const double kept = view.pictureScale();
        if (cardsInFull_) return 0.0;
        // Tested before the quota, so a view without a picture scale, or one that already has the
        // right scale, uses up none of the 24 repaints.
        if (kept <= 0 || kept == scale) return scale;
        if (zooming_ && scale / kept <= kMostPictureEnlarging && kept / scale <= kMostPictureShrinking) return kept;
        if (repaints++ < kPicturesPaintedPerFrame) return scale;
        // Past the quota the view keeps its old picture for now. At rest another frame is booked
        // for it further down. During a zoom none is, because the next change of scale or the rest
        // timer runs sync anyway.
        repaintsLeft = !zooming_;
        return kept;
    };
    // The ids whose views stay. A view whose id is not in here at the end of the card loop is
    // removed.
    std::set<Uuid> kept;
    std::vector<const CanvasCard*> unbuilt;
    auto imageOf = [&](const CanvasCard& card) {
        return card.asset ? controller_.store().assetURL(card.asset, board.id) : std::nullopt;
    };
    auto build = [&](const CanvasCard& card) {
        const bool dimmed = matching && !matching->contains(card.id);
        auto* view = Gtk::make_managed<CanvasCardView>(card, controller_, open_, scale, dimmed, imageOf(card));
        view->setPictureScale(cardsInFull_ ? 0 : scale);
        // Placed before the bar among the children. GTK picks from the last child backwards, so
        // the bar is hit first where it lies over a card.
        view->insert_before(*surface_, *barSurface_);
        cards_.emplace(card.id, view);
        kept.insert(card.id);
    };
    for (const auto& card : board.cards) {
        auto existing = cards_.find(card.id);
        // A view being dragged or edited stays even after its card has left the visible part,
        // since removing it would break off the drag or the typing.
        const bool held = existing != cards_.end() && (existing->second->isDragging() || existing->second->isEditing());
        // A card passed over here is not added to kept, so a view it still has is taken away
        // below.
        if (!held && card.id != controller_.editing() && (!sized || !t.isVisible(*frameOf(card)))) continue;
        if (existing != cards_.end()) {
            kept.insert(card.id);
            existing->second->setCard(card, imageOf(card));
            existing->second->setScale(scale);
            existing->second->setPictureScale(pictureScaleOf(*existing->second));
            existing->second->setDimmed(matching && !matching->contains(card.id));
        } else if (card.id == controller_.editing()) {
            build(card);
        } else if (!kept.contains(card.id)) {
            unbuilt.push_back(&card);
        }
    }
    // A zoomed-out board shows hundreds of cards: building and laying them all
    // out at once would hold the frame for a long time. The cards nearest the
    // centre come first, the rest over the next frames.
    // Before the first drawing every card was built for the first frame, whose
    // layout may sync more than once (a fit, then the size).
    const size_t perFrame = drawnOnce_ ? kCardsBuiltPerFrame
                                       : kCardsBuiltInFirstFrame - std::min(cards_.size(), kCardsBuiltInFirstFrame);
    // Before the first drawing, with 5 views left by an earlier sync, 7 more may be built to make
    // 12. Afterwards the limit is 40 in each call.
    if (unbuilt.size() > perFrame) {
        const Point centre = controller_.visibleCenter();
        auto distance = [&](const CanvasCard* card) {
            return std::hypot(card->x + card->width / 2 - centre.x, card->y + card->height / 2 - centre.y);
        };
        // Sorting is needed just when some cards have to wait. It is stable, so cards equally far
        // from the centre keep the board's order.
        std::ranges::stable_sort(unbuilt, {}, distance);
    }
    // While a zoom runs no card is built (its first layout and picture would cost
    // more than the frame has): those coming into view stand in until it rests.
    const size_t building = zooming_ ? 0 : std::min(unbuilt.size(), perFrame);
    // The check skips an id that has got a view in the meantime, so a card listed twice is not
    // built twice.
    for (size_t i = 0; i < building; ++i)
        if (!cards_.contains(unbuilt[i]->id)) build(*unbuilt[i]);
    standIns_.clear();
    for (size_t i = building; i < unbuilt.size(); ++i) {
        const auto& card = *unbuilt[i];
        if (cards_.contains(card.id)) continue;
        standIns_.push_back({card.id, *frameOf(card), CanvasCardActions::noteTint(card),
                             controller_.selection().contains(card.id), matching && !matching->contains(card.id)});
    }
    // Stacked as the views are drawn: selected ones in front, then by id.
    std::ranges::sort(standIns_, {}, [](const StandIn& s) { return std::pair{s.selected, s.id}; });
    // buildTick_ allows one booked frame at a time. Unbuilt cards book none during a zoom, as
    // nothing would be built in it; the rest timer runs sync then.
    if (((!zooming_ && building < unbuilt.size()) || repaintsLeft) && !buildTick_)
        buildTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            // Cleared before sync, so that sync can book the following frame if work is left.
            // Returning false removes this callback.
            buildTick_ = 0;
            sync();
            return false;
        });
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (kept.contains(it->first)) {
            ++it;
            continue;
        }
        // Unparenting gives up the surface's hold on the managed view, so the map entry has to go
        // with it or it would point to a destroyed widget.
        it->second->unparent();
        it = cards_.erase(it);
    }

    std::set<Uuid> groups;
    const auto frames = board.groupFrames();
    for (size_t i = 0; i < board.groups.size(); ++i) {
        const auto& group = board.groups[i];
        // groupFrames has one entry for each group, in the same order. A group without a frame
        // gets no chip, and a chip it had before is removed below.
        if (!frames[i]) continue;
        groups.insert(group.id);
        const DynamicColor tint{Veru::paletteColor(group.colorIndex), Veru::paletteColor(group.colorIndex)};
        VeruChip* chip = groupChip(group.id);
        if (!chip) {
            chip = Gtk::make_managed<VeruChip>(group.name, "square.on.square.dashed", tint, false);
            chip->set_name("canvas-group-chip");
            auto menu = Gtk::GestureClick::create();
            menu->set_button(GDK_BUTTON_SECONDARY);
            // Copied, because the handler runs long after this loop, when the reference to the
            // group may no longer be valid.
            const auto groupID = group.id;
            menu->signal_pressed().connect([this, chip, groupID](int, double, double) {
                auto model = Gio::Menu::create();
                auto item = Gio::MenuItem::create(tr("Ungroup"), "");
                item->set_action_and_target("board.ungroup", Glib::Variant<Glib::ustring>::create(groupID.toString()));
                model->append_item(item);
                // One menu exists at a time: the previous one is taken off its chip before the
                // next is made.
                if (surface_->chipMenu) surface_->chipMenu->unparent();
                surface_->chipMenu = Gtk::make_managed<Gtk::PopoverMenu>(model);
                surface_->chipMenu->set_name("canvas-group-menu");
                surface_->chipMenu->set_parent(*chip);
                surface_->chipMenu->popup();
            });
            chip->add_controller(menu);
            // Goes right behind the grid, or before the bar while there are no cards. Either way
            // the cards come later among the children and are picked before a chip they cover.
            chip->insert_before(*surface_, cards_.empty() ? *barSurface_ : *surface_->get_first_child()->get_next_sibling());
            chips_.emplace(group.id, chip);
        } else {
            chip->setTint(tint);
        }
        const bool shown = CanvasZoom::showsGroupChips(scale);
        chip->set_opacity(shown ? 1 : 0);
        // A chip that is not shown stays in the tree with no opacity. It must not take presses
        // either, or an unseen widget would stop a pan.
        chip->set_can_target(shown);
    }
    for (auto it = chips_.begin(); it != chips_.end();) {
        if (groups.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->unparent();
        it = chips_.erase(it);
    }
    empty_->set_visible(board.cards.empty());
    if (laying_) return;  // allocated right after
    surface_->queue_allocate();
    surface_->queue_draw();
}

void CanvasBoardSurface::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    (void)orientation;
    (void)forSize;
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void CanvasBoardSurface::size_allocate_vfunc(int width, int height, int baseline) {
    // The wheel reader fills the board and holds the surface, whose own allocation then calls
    // layoutSurface.
    wheel_->size_allocate({0, 0, width, height}, baseline);
}

// The order matters. The size is stored first because transform uses it, a pending fit may then
// change the viewport, sync settles which views exist, and the children are allocated last with
// the final viewport.
void CanvasBoardSurface::layoutSurface(int width, int height) {
    bool resized = width != width_ || height != height_;
    width_ = width;
    height_ = height;
    if (fitPending_ && width > 0 && height > 0) {
        fitPending_ = false;
        // The fit can change the viewport, whose observer runs sync. laying_ keeps that sync from
        // queueing another layout in the middle of this one.
        laying_ = true;
        const bool fitted = CanvasSurfaceActions::fitOnShow(controller_, width, height);
        laying_ = false;
        resized = resized || fitted;
    }
    if (resized) {
        // A new size changes which cards are visible, so the views are brought up to date before
        // they are placed.
        laying_ = true;
        sync();
        laying_ = false;
    }
    grid_->size_allocate({0, 0, width, height}, -1);
    const auto t = transform();
    const double scale = controller_.viewport().scale;
    const auto& board = controller_.board();
    // Cards sit on whole device pixels: a card's picture is then copied pixel for pixel.
    const double deviceScale = surface_->get_scale_factor();
    for (const auto& [id, view] : cards_) {
        const auto& card = view->card();
        const auto topLeft = t.toScreen({card.x, card.y});
        // On a device scale of 2, a left edge at 10.3 becomes 21 device pixels, which is 10.5
        // points. drawCards rounds in the same way, so a card's picture lands exactly on its view.
        graphene_point_t to = GRAPHENE_POINT_INIT(static_cast<float>(std::round(topLeft.x * deviceScale) / deviceScale),
                                                  static_cast<float>(std::round(topLeft.y * deviceScale) / deviceScale));
        GskTransform* transform = gsk_transform_translate(nullptr, &to);
        // The card is allocated at its canvas size and enlarged by the transform, so a zoom does
        // not lay out its content anew.
        transform = gsk_transform_scale(transform, static_cast<float>(scale), static_cast<float>(scale));
        int minW, natW, minH, natH, ignore;
        // GTK expects a widget to be measured before it is allocated. The results are not used, as
        // the size comes from the card.
        view->measure(Gtk::Orientation::HORIZONTAL, -1, minW, natW, ignore, ignore);
        view->measure(Gtk::Orientation::VERTICAL, -1, minH, natH, ignore, ignore);
        // Takes the transform.
        gtk_widget_allocate(view->gobj(), static_cast<int>(std::lround(card.width)),
                            static_cast<int>(std::lround(card.height)), -1, transform);
    }
    // The frames come by position and the chips by group id, so they are matched through this map,
    // filled just when there are chips.
    std::unordered_map<Uuid, Rect> frames;
    if (!chips_.empty()) {
        const auto all = board.groupFrames();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]) frames.emplace(board.groups[i].id, *all[i]);
    }
    for (const auto& [groupID, chip] : chips_) {
        auto found = frames.find(groupID);
        if (found == frames.end()) continue;
        const Rect* frame = &found->second;
        auto topLeft = t.toScreen({frame->x, frame->y});
        int minW, natW, minH, natH, ignore;
        chip->measure(Gtk::Orientation::HORIZONTAL, -1, minW, natW, ignore, ignore);
        chip->measure(Gtk::Orientation::VERTICAL, natW, minH, natH, ignore, ignore);
        // Placed 6 points inside the frame's corner at its natural size. Unlike a card it gets no
        // scale, so its text stays readable when zoomed out.
        chip->size_allocate({static_cast<int>(topLeft.x + 6), static_cast<int>(topLeft.y + 6), natW, natH}, -1);
        // A popover set on a custom parent is not placed again by GTK alone. It has to be
        // presented whenever its parent is allocated.
        if (surface_->chipMenu && surface_->chipMenu->get_parent() == chip) surface_->chipMenu->present();
    }
    const auto [barW, barH] = barSize();
    // Centred 12 points above the lower edge: a bar 300 wide on a surface of 800 starts at 250.
    barSurface_->size_allocate({(width - barW) / 2, height - 12 - barH, barW, barH}, -1);
    if (empty_->get_visible()) empty_->size_allocate({0, 0, width, height}, -1);
}

// Cairo drawings are kept to the areas they cover: the software renderer replays each
// one through an image the size of its bounds.
void CanvasBoardSurface::drawSurface(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    surface_->snapshot_child(*grid_, snapshot);
    // From the next sync on, the larger number of views may be built in one frame.
    drawnOnce_ = true;
    // The counters describe a single frame, so they start from zero before the first layer that
    // counts.
    drawn_ = {};
    drawConnections(snapshot->gobj());
    drawGroupFrames(snapshot->gobj());
    // Hidden chips (a small scale) and those out of view would draw nothing that shows.
    if (CanvasZoom::showsGroupChips(controller_.viewport().scale))
        for (const auto& [id, chip] : chips_) {
            graphene_rect_t at;
            if (!gtk_widget_compute_bounds(GTK_WIDGET(chip->gobj()), GTK_WIDGET(surface_->gobj()), &at) || at.origin.x > width_ || at.origin.y > height_ ||
                at.origin.x + at.size.width < 0 || at.origin.y + at.size.height < 0)
                continue;
            surface_->snapshot_child(*chip, snapshot);
        }
    // The order of these calls is the stacking on screen, whatever the order of the children:
    // cards cover frames and chips, guides cover the cards, and the bar covers the guides.
    drawCards(snapshot);
    drawGuides(snapshot->gobj());
    surface_->snapshot_child(*barSurface_, snapshot);
    if (empty_->get_visible()) surface_->snapshot_child(*empty_, snapshot);
}

namespace {

// Stand-ins drawn in batches: the pending ones are drawn together, fills and then rims,
// a path for each colour, once one to be drawn after them comes within a pixel of one
// of them (they could share edge pixels). Until then those without anything near them
// can wait for the others.
class StandInBatch {
public:
    using Placed = CanvasBoardSurface::PlacedStandIn;
    StandInBatch(cairo_t* cr, double scale, ColorScheme scheme) : cr_(cr), scale_(scale) {
        const VeruLevelStyle style = VeruLevelStyle::of(VeruLevel::panel);
        panel_ = style.material.resolve(scheme).over(Veru::materialTint.resolve(scheme).opacity(style.tintOpacity));
        cardFill_ = Veru::cardFill.resolve(scheme);
        rim_ = Veru::selectionEdgeTop.resolve(scheme);
        rimOpacity_ = style.rimOpacity;
    }
    ~StandInBatch() { flush(); }
    // Counts the paths already painted, so it is complete only after a flush.
    size_t paths() const { return paths_; }

    void add(const Placed& p) {
        const Box box = boxOf(p);
        if (near(box)) flush();
        const size_t k = pending_.size();
        pending_.push_back(p);
        eachCell(box, [&](std::vector<size_t>& cell) {
            cell.push_back(k);
            return true;
        });
    }
    // Something else is drawn over `box` (in surface points) next.
    void before(double x0, double y0, double x1, double y1) {
        if (near({x0, y0, x1, y1})) flush();
    }
    void flush() {
        if (pending_.empty()) return;
        std::vector<size_t> order(pending_.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::ranges::stable_sort(order, {}, [&](size_t k) { return colourOf(*pending_[k].standIn); });
        const double r = CanvasCardView::radius * scale_;
        cairo_save(cr_);
        for (size_t from = 0; from < order.size();) {
            const auto colour = colourOf(*pending_[order[from]].standIn);
            cairo_new_path(cr_);
            size_t to = from;
            for (; to < order.size() && colourOf(*pending_[order[to]].standIn) == colour; ++to) {
                const auto& p = pending_[order[to]];
                roundedRect(cr_, p.x, p.y, p.standIn->frame.width * scale_, p.standIn->frame.height * scale_, r);
            }
            const StandIn& first = *pending_[order[from]].standIn;
            const Rgba fill = first.tint ? Veru::palette[*first.tint].opacity(0.16) : cardFill_;
            setSource(cr_, panel_.over(fill).opacity(first.dimmed ? 0.25 : 1));
            cairo_fill(cr_);
            ++paths_;
            from = to;
        }
        cairo_set_line_width(cr_, 1);
        // The rim's colour depends on dimming alone, so two paths at most serve all tints.
        for (const bool dimmed : {false, true}) {
            cairo_new_path(cr_);
            bool any = false;
            for (size_t k : order) {
                const auto& p = pending_[k];
                if (p.standIn->dimmed != dimmed) continue;
                any = true;
                // A line one point wide runs along the middle of its path, so moving the path in
                // by half a point keeps the rim within the card's edge.
                roundedRect(cr_, p.x + 0.5, p.y + 0.5, p.standIn->frame.width * scale_ - 1,
                            p.standIn->frame.height * scale_ - 1, std::max(0.0, r - 0.5));
            }
            if (!any) continue;
            setSource(cr_, rim_.opacity(rimOpacity_ * (dimmed ? 0.25 : 1)));
            cairo_stroke(cr_);
            ++paths_;
        }
        cairo_restore(cr_);
        // Both are emptied together, since the cells hold indices into pending_.
        pending_.clear();
        cells_.clear();
    }

private:
    using StandIn = CanvasBoardSurface::StandIn;
    using Box = std::array<double, 4>;
    // Side of the search squares in surface points. It affects the speed alone: near makes the
    // exact comparison.
    static constexpr double kCell = 64;

    static std::pair<int, bool> colourOf(const StandIn& s) { return {s.tint.value_or(-1), s.dimmed}; }
    Box boxOf(const Placed& p) const {
        return {p.x, p.y, p.x + p.standIn->frame.width * scale_, p.y + p.standIn->frame.height * scale_};
    }
    // Calls fn with each cell a box (grown by a pixel) meets, until it returns false.
    template <typename Fn>
    bool eachCell(const Box& b, Fn&& fn) {
        // Rounds down and not towards zero, so -10 falls in cell -1 and not in cell 0 together
        // with 10.
        const auto at = [](double v) { return static_cast<int64_t>(std::floor(v / kCell)); };
        // A box from 60 to 130 grows to 59 and 131 and so meets columns 0, 1 and 2. Row and column
        // share one key, the row in the upper 32 bits; the column is cut to 32 unsigned bits so
        // that a negative one cannot disturb the row.
        for (int64_t row = at(b[1] - 1); row <= at(b[3] + 1); ++row)
            for (int64_t column = at(b[0] - 1); column <= at(b[2] + 1); ++column)
                if (!fn(cells_[(static_cast<uint64_t>(row) << 32) ^ static_cast<uint32_t>(column)])) return false;
        return true;
    }
    bool near(const Box& box) {
        if (pending_.empty()) return false;
        // eachCell stops and returns false at the first cell with a neighbour in it, hence the
        // negation.
        return !eachCell(box, [&](const std::vector<size_t>& cell) {
            return std::ranges::none_of(cell, [&](size_t k) {
                const Box b = boxOf(pending_[k]);
                // A box ending at 100 is near one starting at 100.5, but not near one starting at
                // 101.
                return box[0] < b[2] + 1 && b[0] < box[2] + 1 && box[1] < b[3] + 1 && b[1] < box[3] + 1;
            });
        });
    }

    // Borrowed: the batch does not destroy the context, which has to stay valid as long as
    // anything is pending.
    cairo_t* cr_;
    double scale_;
    Rgba panel_, cardFill_, rim_;
    double rimOpacity_ = 1;
    std::vector<Placed> pending_;
    std::unordered_map<uint64_t, std::vector<size_t>> cells_;
    size_t paths_ = 0;
};

}  // namespace

// Cards showing pictures are copied from them, a run of them in one cairo drawing:
// each card's own texture would be converted by the renderer at every frame. A
// card drawing itself (edited, under the pointer, with its menu) ends a run, so
// that the stacking stays.
void CanvasBoardSurface::drawCards(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const auto t = transform();
    const double scale = controller_.viewport().scale;
    const double deviceScale = surface_->get_scale_factor();
    struct Item {
        CanvasCardView* view;
        const VeruNodePicture* picture;
        const StandIn* standIn;
        double x, y;  // the card's top left on the surface
    };
    const auto onPixels = [&](Point p) {
        return std::pair{std::round(p.x * deviceScale) / deviceScale, std::round(p.y * deviceScale) / deviceScale};
    };
    std::vector<Item> items;
    items.reserve(cards_.size() + standIns_.size());
    // Selected cards in front of the others; stand-ins stacked where their views will be.
    const auto& selection = controller_.selection();
    // Walks standIns_ once alongside the views. The merge relies on both running in the same
    // order: unselected before selected, and by id within each.
    auto standIn = standIns_.begin();
    const auto addStandInsBefore = [&](bool selected, const Uuid* id) {
        for (; standIn != standIns_.end() && (standIn->selected < selected ||
                                              (standIn->selected == selected && (!id || standIn->id < *id)));
             ++standIn) {
            const auto [x, y] = onPixels(t.toScreen({standIn->frame.x, standIn->frame.y}));
            items.push_back({nullptr, nullptr, &*standIn, x, y});
        }
    };
    // The cards are recorded into a snapshot that is thrown away, because what matters here is the
    // refreshed picture and not the nodes.
    GtkSnapshot* scratch = gtk_snapshot_new();
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [id, view] : cards_) {
            if (selection.contains(id) != (pass == 1)) continue;
            addStandInsBefore(pass == 1, &id);
            // Brings the card's picture up to date (its node is kept by GTK until it changes).
            gtk_widget_snapshot_child(GTK_WIDGET(surface_->gobj()), GTK_WIDGET(view->gobj()), scratch);
            const auto& card = view->card();
            // Read after the snapshot above, which may have changed the picture. A view with a
            // menu is treated as having none, so it draws itself.
            const VeruNodePicture* picture = view->menu() ? nullptr : view->picture();
            const auto [x, y] = onPixels(t.toScreen({card.x, card.y}));
            items.push_back({view, picture, nullptr, x, y});
        }
        addStandInsBefore(pass == 1, nullptr);
    }
    // The result is null when nothing was recorded, so there may be no node to release.
    if (GskRenderNode* thrown = gtk_snapshot_free_to_node(scratch)) gsk_render_node_unref(thrown);

    const auto placed = [&](const Item& item) {
        if (item.standIn)
            return std::array<double, 4>{item.x, item.y, item.x + item.standIn->frame.width * scale,
                                         item.y + item.standIn->frame.height * scale};
        // A picture's area need not start at the card's corner. With an origin of -4 at scale 0.5,
        // a card at 100 has its picture begin at 98.
        const auto& a = item.picture->area;
        return std::array<double, 4>{item.x + a.origin.x * scale, item.y + a.origin.y * scale,
                                     item.x + (a.origin.x + a.size.width) * scale,
                                     item.y + (a.origin.y + a.size.height) * scale};
    };
    const auto drawnInCairo = [](const Item& item) { return item.picture || item.standIn; };
    // Goes through the items from back to front. A card drawing itself is taken alone, while
    // neighbours that cairo can draw are collected into one run.
    for (size_t i = 0; i < items.size();) {
        if (!drawnInCairo(items[i])) {
            surface_->snapshot_child(*items[i].view, snapshot);
            ++drawn_.cardsInFull;
            ++i;
            continue;
        }
        size_t end = i;
        // Start values that any box replaces, so the bounds end up as the smallest box around the
        // whole run.
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (; end < items.size() && drawnInCairo(items[end]); ++end) {
            const auto r = placed(items[end]);
            x0 = std::min(x0, r[0]);
            y0 = std::min(y0, r[1]);
            x1 = std::max(x1, r[2]);
            y1 = std::max(y1, r[3]);
        }
        // Null when the whole run lies outside the surface, and then the run is skipped without
        // being counted.
        if (cairo_t* cr = cairoIn(snapshot->gobj(), x0, y0, x1, y1)) {
            StandInBatch standIns(cr, scale, VeruAppearance::schemeOf(*surface_));
            for (size_t k = i; k < end; ++k) {
                const auto& item = items[k];
                const auto r = placed(item);
                if (item.standIn) {
                    if (r[0] < width_ && r[1] < height_ && r[2] > 0 && r[3] > 0) {
                        standIns.add({item.standIn, r[0], r[1]});
                        ++drawn_.standIns;
                    }
                    continue;
                }
                standIns.before(r[0], r[1], r[2], r[3]);
                const auto& picture = *item.picture;
                // This is 1 when the picture was painted for the present scale, and it is then
                // copied without resampling. With a factor of 2, a scale of 1.5 and a device scale
                // of 2 it is 1.5, and the picture is enlarged.
                const double s = scale * deviceScale / picture.factor;
                cairo_save(cr);
                cairo_translate(cr, r[0], r[1]);
                if (s != 1.0) cairo_scale(cr, s, s);
                cairo_set_source_surface(cr, picture.image.get(), 0, 0);
                // Scaled only while a zoom runs: quick over fine.
                if (s != 1.0) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
                if (item.view->isDimmed())
                    cairo_paint_with_alpha(cr, 0.25);
                else
                    cairo_paint(cr);
                cairo_restore(cr);
                ++drawn_.cardPictures;
            }
            // Has to happen here: the batch is destroyed at the end of this block, after the
            // context, and by then nothing may be pending. The path count on the next line needs
            // it too.
            standIns.flush();
            drawn_.standInPaths += standIns.paths();
            cairo_destroy(cr);
        }
        i = end;
    }
}

size_t CanvasBoardSurface::drawStandIns(cairo_t* cr, const std::vector<PlacedStandIn>& placed, double scale,
                                        ColorScheme scheme) {
    StandInBatch batch(cr, scale, scheme);
    for (const auto& p : placed) batch.add(p);
    batch.flush();
    return batch.paths();
}

// A cairo drawing cut to `area` (in whole points, within the surface), or none when
// nothing of it shows.
cairo_t* CanvasBoardSurface::cairoIn(GtkSnapshot* snapshot, double x0, double y0, double x1, double y1) const {
    // Rounded outwards so that partly covered points are included: 10.4 to 20.2 becomes 10 to 21.
    x0 = std::max(0.0, std::floor(x0));
    y0 = std::max(0.0, std::floor(y0));
    x1 = std::min(static_cast<double>(width_), std::ceil(x1));
    y1 = std::min(static_cast<double>(height_), std::ceil(y1));
    if (x1 <= x0 || y1 <= y0) return nullptr;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x0), static_cast<float>(y0),
                                                      static_cast<float>(x1 - x0), static_cast<float>(y1 - y0));
    // The caller owns the context and must destroy it once it has finished drawing.
    return gtk_snapshot_append_cairo(snapshot, &bounds);
}

void CanvasBoardSurface::drawConnections(GtkSnapshot* snapshot) {
    if (curvesStale_) {
        curvesStale_ = false;
        curves_.clear();
        const auto& board = controller_.board();
        if (!board.connections.empty()) {
            // An index by id, so that the cards are not searched from the start for both ends of
            // each connection.
            std::unordered_map<Uuid, const CanvasCard*> byID;
            byID.reserve(board.cards.size());
            for (const auto& card : board.cards) byID.emplace(card.id, &card);  // the first card of an id wins
            curves_.reserve(board.connections.size());
            for (const auto& connection : board.connections) {
                auto a = byID.find(connection.from), b = byID.find(connection.to);
                // A connection with an end that is not on the board is left out.
                if (a == byID.end() || b == byID.end()) continue;
                const auto& ca = *a->second;
                const auto& cb = *b->second;
                // A curve runs from centre to centre, so the cards, drawn later, cover its ends.
                curves_.push_back(
                    {{ca.x + ca.width / 2, ca.y + ca.height / 2}, {cb.x + cb.width / 2, cb.y + cb.height / 2}});
            }
        }
    }
    drawn_.connections = connectionLayer_.snapshot(snapshot, curves_, transform(), surface_->get_scale_factor());
}

// A frame is cut into nine pieces on whole points: its corners and edges, which
// carry the dashed border, are drawn with cairo, and its plain middle is a colour
// fill, so a large group on screen costs little more than its outline.
void CanvasBoardSurface::drawGroupFrames(GtkSnapshot* snapshot) {
    const auto& board = controller_.board();
    const auto t = transform();
    const double scale = controller_.viewport().scale;
    const auto frames = board.groupFrames();
    // Frames whose plain middle covers the whole surface (a view inside large groups)
    // become one fill of their stacked colours, below the other frames: the renderer
    // would otherwise blend every pixel of the surface once for each.
    auto middleOf = [&](const Rect& frame, double& i0, double& j0, double& i1, double& j1) {
        // The middle begins where the rounded corners and the border have ended. At scale 1, a
        // frame at 10.3 with a width of 200 has its middle from 29 to 192; rounding inwards keeps
        // the border out of it.
        const Point topLeft = t.toScreen({frame.x, frame.y});
        const double r = 18 * scale, edge = std::max(r, 1.2);
        i0 = std::ceil(topLeft.x + edge);
        i1 = std::floor(topLeft.x + frame.width * scale - edge);
        j0 = std::ceil(topLeft.y + edge);
        j1 = std::floor(topLeft.y + frame.height * scale - edge);
    };
    std::vector<bool> covers(frames.size(), false);
    std::optional<Rgba> stacked;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i]) continue;
        double i0, j0, i1, j1;
        middleOf(*frames[i], i0, j0, i1, j1);
        // Just a middle reaching all four sides of the surface qualifies, as then neither a corner
        // nor a border of that frame can be seen.
        if (i0 > 0 || j0 > 0 || i1 < width_ || j1 < height_) continue;
        covers[i] = true;
        ++drawn_.groupFrames;
        // The same opacity as in the piecewise drawing below, so a frame does not change its shade
        // when zooming in makes it cover the surface.
        const Rgba fill = Veru::paletteColor(board.groups[i].colorIndex).opacity(0.07);
        stacked = stacked ? stacked->over(fill) : fill;
    }
    if (stacked && width_ > 0 && height_ > 0) {
        const GdkRGBA fill = VeruDrawing::gdk(*stacked);
        const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width_), static_cast<float>(height_));
        gtk_snapshot_append_color(snapshot, &fill, &all);
    }
    for (size_t i = 0; i < board.groups.size(); ++i) {
        const auto& group = board.groups[i];
        const auto& frame = frames[i];
        if (!frame || covers[i]) continue;
        const Point topLeft = t.toScreen({frame->x, frame->y});
        const double x = topLeft.x, y = topLeft.y;
        const double w = frame->width * scale, h = frame->height * scale;
        if (x > width_ || y > height_ || x + w < 0 || y + h < 0) continue;
        const Rgba c = Veru::paletteColor(group.colorIndex);
        const double r = 18 * scale;
        // Draws the entire frame, cut by cairoIn to one piece. As the path and its dashes start at
        // the same place each time, the pattern runs on from piece to piece without a break.
        const auto paint = [&](double x0, double y0, double x1, double y1) {
            cairo_t* cr = cairoIn(snapshot, x0, y0, x1, y1);
            if (!cr) return;
            roundedRect(cr, x, y, w, h, r);
            setSource(cr, c.opacity(0.07));
            cairo_fill(cr);
            // The border lies inside the edge.
            roundedRect(cr, x + 0.6, y + 0.6, w - 1.2, h - 1.2, std::max(0.0, r - 0.6));
            setSource(cr, c.opacity(0.45));
            // The path above is moved in by 0.6, half of this width, so the line's outer side
            // meets the frame's edge.
            cairo_set_line_width(cr, 1.2);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, 10);
            const double dashes[] = {6, 4};
            cairo_set_dash(cr, dashes, 2, 0);
            cairo_stroke(cr);
            cairo_destroy(cr);
        };
        ++drawn_.groupFrames;
        const double edge = std::max(r, 1.2);
        const double left = std::floor(x), top = std::floor(y), right = std::ceil(x + w), bottom = std::ceil(y + h);
        const double i0 = std::ceil(x + edge), i1 = std::floor(x + w - edge);
        const double j0 = std::ceil(y + edge), j1 = std::floor(y + h - edge);
        // Without a middle at least one point wide and high the frame is drawn in one go. At scale
        // 0.5 the corners take 9 points each, so a frame 18 points wide on screen has none.
        if (i1 - i0 < 1 || j1 - j0 < 1) {
            paint(left, top, right, bottom);
            continue;
        }
        // Four limits each way make nine pieces. The centre one is left to the colour fill below,
        // and the outer ones that lie off the surface are dropped by cairoIn.
        const double xs[] = {left, i0, i1, right}, ys[] = {top, j0, j1, bottom};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                if (row != 1 || column != 1) paint(xs[column], ys[row], xs[column + 1], ys[row + 1]);
        // Cut to the surface, since a large group may reach far beyond it. The inner limits are
        // whole points, so the fill joins the cairo pieces without overlap or gap.
        const double mx0 = std::max(i0, 0.0), my0 = std::max(j0, 0.0);
        const double mx1 = std::min(i1, static_cast<double>(width_)), my1 = std::min(j1, static_cast<double>(height_));
        if (mx1 > mx0 && my1 > my0) {
            const GdkRGBA fill = VeruDrawing::gdk(c.opacity(0.07));
            const graphene_rect_t middle = GRAPHENE_RECT_INIT(static_cast<float>(mx0), static_cast<float>(my0),
                                                              static_cast<float>(mx1 - mx0), static_cast<float>(my1 - my0));
            gtk_snapshot_append_color(snapshot, &fill, &middle);
        }
    }
}

void CanvasBoardSurface::drawGuides(GtkSnapshot* snapshot) {
    const auto& guides = controller_.guides();
    if (guides.verticalGuides.empty() && guides.horizontalGuides.empty()) return;
    const auto t = transform();
    // Guides run from edge to edge, so the drawing covers the whole surface. With no guides at all
    // the function has returned before creating it.
    cairo_t* cr = cairoIn(snapshot, 0, 0, width_, height_);
    if (!cr) return;
    setSource(cr, Veru::cyan.opacity(0.8));
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    const double dashes[] = {4, 3};
    cairo_set_dash(cr, dashes, 2, 0);
    for (double x : guides.verticalGuides) {
        const double u = t.toScreen({x, 0}).x;
        cairo_move_to(cr, u, 0);
        cairo_line_to(cr, u, height_);
        ++drawn_.guides;
    }
    for (double y : guides.horizontalGuides) {
        const double v = t.toScreen({0, y}).y;
        cairo_move_to(cr, 0, v);
        cairo_line_to(cr, width_, v);
        ++drawn_.guides;
    }
    // The lines were gathered in one path, so a single stroke paints them all.
    cairo_stroke(cr);
    cairo_destroy(cr);
}

bool CanvasBoardSurface::onDrop(const Glib::ValueBase& value, double x, double y) {
    const auto t = transform();
    const GValue* raw = value.gobj();
    if (G_VALUE_HOLDS(raw, GDK_TYPE_FILE_LIST)) {
        std::vector<std::string> addresses;
        // The boxed value is read as a plain list that still belongs to the drop, so the list
        // itself is not freed here.
        auto* files = static_cast<GSList*>(g_value_get_boxed(raw));
        for (GSList* it = files; it; it = it->next) {
            gchar* uri = g_file_get_uri(G_FILE(it->data));
            // Copied into a string of its own before the next line frees the address GTK's file
            // API allocated.
            addresses.emplace_back(uri);
            g_free(uri);
        }
        return importer_->dropAddresses(addresses, t, {x, y});
    }
    if (G_VALUE_HOLDS(raw, GDK_TYPE_TEXTURE)) {
        auto* texture = GDK_TEXTURE(g_value_get_object(raw));
        if (!texture) return false;
        GBytes* png = gdk_texture_save_to_png_bytes(texture);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
        // The data belongs to the byte object, so it is copied before that object is released.
        std::string bytes(data, size);
        g_bytes_unref(png);
        return importer_->dropData({std::move(bytes)}, t, {x, y});
    }
    if (G_VALUE_HOLDS(raw, G_TYPE_STRING)) {
        const char* text = g_value_get_string(raw);
        if (!text) return false;
        return importer_->dropTexts({text}, t, {x, y});
    }
    // A value of any other type is refused, which GTK reports back as a failed drop.
    return false;
}

// The result tells GTK whether the key was used. On false the press goes on to other handlers, as
// it does for keys not listed here.
bool CanvasBoardSurface::onKey(guint keyval) {
    switch (keyval) {
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        return CanvasSurfaceActions::deleteKey(controller_);
    case GDK_KEY_Escape: return CanvasSurfaceActions::escapeKey(controller_);
    default: return false;
    }
}

}  // namespace quarn
