/*
 * Shows a journey as a scrollable canvas of cards joined by lines, with widgets only for the cards
 * in or near the view. Scrolling, mapping and refresh() queue an allocation; that pass sets the
 * adjustments, starts the entrance once, matches the cards to the area and places them. Cards that
 * leave the area are handed to pages that enter it or kept hidden as spares. The lines are not
 * widgets: the snapshot draws them from the model's curves beneath the cards. The model is held
 * from outside, so refresh() has to follow a change to it.
 */
#include "flow/views/FlowTreeView.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruWidgets.hpp"
#include "flow/views/FlowNodeCard.hpp"

#include <gdkmm/clipboard.h>
#include <giomm/menu.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace quarn {

void copyFlowNodeLink(const FlowNode& node, Gtk::Widget& widget) {
    widget.get_clipboard()->set_text(node.url);
}

FlowTreeView::FlowTreeView(const FlowMapModel& model, OpenHandler onOpen)
    : Glib::ObjectBase("QuarnFlowTreeView"),
      Gtk::Scrollable(),
      Gtk::Widget(),
      model_(model),
      onOpen_(std::move(onOpen)),
      animator_(*this) {
    // Cards near the edge are allocated partly or wholly outside the view, so they must be clipped
    // to it.
    set_overflow(Gtk::Overflow::HIDDEN);
    VeruWidgets::unparentChildrenOnDestroy(*this);
    // Each entrance step starts at 0, which keeps the cards of the first show transparent until
    // appear() sets the steps going.
    for (auto& value : entrance_) value.jumpTo({0.0});
    property_hadjustment().signal_changed().connect([this] { adjustmentsChanged(); });
    property_vadjustment().signal_changed().connect([this] { adjustmentsChanged(); });
    // An allocation can come before the view is mapped, when the entrance must not start; this
    // asks for another one once it can.
    signal_map().connect([this] { queue_allocate(); });

    actions_ = Gio::SimpleActionGroup::create();
    actions_->add_action("back", [this] {
        // menuNode_ is empty until the menu has been opened once, and the actions can be activated
        // without the menu.
        if (menuNode_) onOpen_(*menuNode_, false);
    });
    actions_->add_action("branch", [this] {
        if (menuNode_) onOpen_(*menuNode_, true);
    });
    actions_->add_action("copy", [this] {
        if (menuNode_) copyFlowNodeLink(*menuNode_, *this);
    });
    insert_action_group("flow-node", actions_);
    auto items = Gio::Menu::create();
    items->append(tr("Go Back to This Step"), "flow-node.back");
    items->append(tr("Branch in a New Tab"), "flow-node.branch");
    items->append(tr("Copy Link"), "flow-node.copy");
    menu_ = Gtk::make_managed<Gtk::PopoverMenu>(items);
    menu_->set_has_arrow(false);
    menu_->set_parent(*this);
}

FlowTreeView::~FlowTreeView() {
    // The adjustments are reference counted and can outlive the view; a later value change would
    // otherwise call into a destroyed object.
    hchanged_.disconnect();
    vchanged_.disconnect();
}

void FlowTreeView::adjustmentsChanged() {
    // The scrolled window may swap in other adjustments at any time. The old ones are let go
    // first, so that only the current pair moves this view.
    hchanged_.disconnect();
    vchanged_.disconnect();
    hadjustment_ = get_hadjustment();
    vadjustment_ = get_vadjustment();
    if (hadjustment_) hchanged_ = hadjustment_->signal_value_changed().connect([this] { queue_allocate(); });
    if (vadjustment_) vchanged_ = vadjustment_->signal_value_changed().connect([this] { queue_allocate(); });
    queue_allocate();
}

Gtk::SizeRequestMode FlowTreeView::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

// The scrolled window shows whatever it has room for; the canvas size lives
// in the adjustments.
void FlowTreeView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                 int& naturalBaseline) const {
    const auto size = model_.canvasSize();
    // Any size will do, since the rest can be scrolled to. The natural size is rounded up so the
    // canvas is not cut: 1200.3 asks for 1201. The -1 means no baseline.
    minimum = 0;
    natural = static_cast<int>(std::ceil(orientation == Gtk::Orientation::HORIZONTAL ? size.width : size.height));
    minimumBaseline = naturalBaseline = -1;
}

// The part of the canvas on screen, in canvas coordinates. Without an adjustment that axis starts
// at 0.
Rect FlowTreeView::visibleArea() const {
    return {hadjustment_ ? hadjustment_->get_value() : 0, vadjustment_ ? vadjustment_->get_value() : 0,
            static_cast<double>(get_width()), static_cast<double>(get_height())};
}

void FlowTreeView::size_allocate_vfunc(int width, int height, int) {
    const auto size = model_.canvasSize();
    auto configure = [](const Glib::RefPtr<Gtk::Adjustment>& adjustment, double extent, int page) {
        if (!adjustment) return;
        // The range is at least one page, so the clamp limits stay in order. A canvas of 2000 in a
        // view of 800 allows values up to 1200, and 1500 becomes 1200; a canvas of 500 gives an
        // upper of 800 and only the value 0.
        const double upper = std::max(extent, static_cast<double>(page));
        const double value = std::clamp(adjustment->get_value(), 0.0, upper - page);
        adjustment->configure(value, 0, upper, page * 0.1, page * 0.9, page);
    };
    // Configuring may move the value, which queues another allocation; this one
    // already uses the new value.
    configure(hadjustment_, size.width, width);
    configure(vadjustment_, size.height, height);

    // Runs after the adjustments are configured, because centring needs their upper bound, and
    // before the visible area is read, because centring moves it.
    if (!appeared_ && get_mapped() && width > 0 && height > 0) appear(width, height);

    Rect area = visibleArea();
    // Half a view more on each side, so short scrolls find their cards ready: a view of 800 by 600
    // at (1000, 400) covers 1600 by 1200 from (600, 100).
    const Rect near{area.x - area.width / 2, area.y - area.height / 2, area.width * 2, area.height * 2};
    syncCards(near);

    const auto& placed = model_.map().placed;
    for (auto& [id, slot] : cards_) {
        // The index points into the placed list of the current map, so it holds only while that
        // list is unchanged; refresh() drops the slots when it does change.
        const auto& entry = placed[slot.index];
        const Rect frame = FlowMapModel::cardFrame(entry);
        const double progress = progressOf(id, entry.column);
        // The sideways offset shrinks as the card fades in: with an offset of 20, a progress of
        // 0.25 leaves 15 and a progress of 1 leaves none.
        const double shift = reduceShift_ * (1 - progress);
        slot.button->set_opacity(progress);
        int minimum, natural, b1, b2;
        // GTK expects a widget to be measured before it is allocated. The results are not used, as
        // the card size is fixed by the model.
        slot.button->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
        slot.button->measure(Gtk::Orientation::VERTICAL, static_cast<int>(frame.width), minimum, natural, b1, b2);
        // Canvas to view coordinates, on whole pixels: a card at 1250 with the view scrolled to
        // 1000.4 lands at 250.
        slot.button->size_allocate(Gtk::Allocation(static_cast<int>(std::lround(frame.x - area.x + shift)),
                                                   static_cast<int>(std::lround(frame.y - area.y)),
                                                   static_cast<int>(frame.width), static_cast<int>(frame.height)),
                                   -1);
    }
    // A popover set on a custom widget is not positioned by a layout manager, so the parent has to
    // do it in its own allocation.
    menu_->present();
}

// Sets appeared, centres the current card without animation, then runs the
// entrance of every card of this first show, column by column.
void FlowTreeView::appear(int width, int height) {
    appeared_ = true;
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    reduceShift_ = FlowMapModel::entranceOffset(policy);
    // Only these pages take part in the entrance; one that joins the journey later is shown at
    // full strength at once.
    for (const auto& entry : model_.map().placed) entering_.insert(entry.id());
    if (const auto& current = model_.currentNodeID())
        if (const auto* entry = model_.placement(*current)) {
            // Aims for the middle, then stays within the canvas: centre 1900 in a view of 800
            // wants 1500, but with an upper of 2000 it stops at 1200.
            const Point centre = FlowMapModel::cardCentre(*entry);
            if (hadjustment_) hadjustment_->set_value(std::clamp(centre.x - width / 2.0, 0.0,
                                                                 hadjustment_->get_upper() - width));
            if (vadjustment_) vadjustment_->set_value(std::clamp(centre.y - height / 2.0, 0.0,
                                                                 vadjustment_->get_upper() - height));
        }
    const MotionAnimation animation = policy.resolve(MotionToken::expressive);
    for (size_t step = 0; step < entrance_.size(); ++step) {
        // When the motion policy resolves to no animation the step is finished at once, so the
        // cards show without delay.
        if (animation.isNone()) {
            entrance_[step].jumpTo({1.0});
            continue;
        }
        animator_.animateAfter(FlowMapModel::entranceDelay(static_cast<int64_t>(step)), entrance_[step], {1.0},
                               animation, [this](const auto&) { queue_allocate(); });
    }
}

double FlowTreeView::progressOf(const Uuid& id, int64_t column) const {
    if (!appeared_) return 0;
    if (!entering_.contains(id)) return 1;
    // Columns beyond the last step share its timing: with five as the last step, column 9 would
    // enter together with column 5.
    const auto step = static_cast<size_t>(std::clamp<int64_t>(column, 0, FlowMapModel::kEntranceSteps));
    // Opacity is taken from this, so a value that runs past 1 on the way is cut back.
    return std::clamp(entrance_[step].valueAt(Animator::now())[0], 0.0, 1.0);
}

// Gives 0 for a page that is not on the map, so entranceShift() then reports the full offset.
double FlowTreeView::entranceProgress(const Uuid& id) const {
    const auto* entry = model_.placement(id);
    return entry ? progressOf(id, entry->column) : 0;
}

double FlowTreeView::entranceShift(const Uuid& id) const {
    return reduceShift_ * (1 - entranceProgress(id));
}

namespace {

// A card held or focused stays with its page: handing it on would let the
// release open another page, or move the focus to one.
bool busy(const Gtk::Button& button) {
    return button.has_focus() || (button.get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE;
}

}  // namespace

// Makes cards_ hold exactly the pages in the given area. Cards outside it are collected first,
// then handed to the newcomers; a new one is made only when neither a freed nor a spare card is
// left.
void FlowTreeView::syncCards(const Rect& near) {
    const auto wanted = model_.cardsIn(near);
    std::unordered_set<Uuid> keep;
    const auto& placed = model_.map().placed;
    for (size_t i : wanted) keep.insert(placed[i].id());
    std::vector<Slot> free;
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (keep.contains(it->first)) {
            ++it;
            continue;
        }
        // A busy card cannot be handed on, so it leaves the widget tree instead of joining the
        // free ones.
        if (busy(*it->second.button))
            it->second.button->unparent();
        else
            free.push_back(it->second);
        it = cards_.erase(it);
    }
    bool added = false;
    for (size_t i : wanted) {
        const Uuid& id = placed[i].id();
        // A card that stays keeps its slot as it is, index included.
        if (cards_.contains(id)) continue;
        Slot slot;
        if (!free.empty()) {
            slot = free.back();
            free.pop_back();
            // Freed cards are still shown, so they need no change of visibility; they are used up
            // before the hidden spares.
            giveCard(slot, i);
        } else if (!spare_.empty()) {
            slot = spare_.back();
            spare_.pop_back();
            // The page is set while the spare is still hidden, and only then is the card shown.
            giveCard(slot, i);
            slot.button->set_child_visible(true);
        } else {
            slot = makeCard(i);
        }
        cards_.emplace(id, slot);
        added = true;
    }
    for (Slot& slot : free) {
        // Left-over cards remain children of the view but are neither mapped nor drawn, ready for
        // a later scroll.
        slot.button->set_child_visible(false);
        spare_.push_back(slot);
    }
    if (!added) return;
    // Later entries of the list lie above earlier ones.
    std::vector<const Slot*> order;
    for (const auto& [id, slot] : cards_) order.push_back(&slot);
    std::ranges::sort(order, {}, &Slot::index);
    // Moving each card to just before the menu, in rising index order, leaves the highest index on
    // top and the menu as the last child.
    for (const Slot* slot : order) slot->button->insert_before(*this, *menu_);
}

// The button reads its page from the card when clicked, so handing the card on
// is all a new page needs.
FlowTreeView::Slot FlowTreeView::makeCard(size_t index) {
    const FlowMap::Placed& entry = model_.map().placed[index];
    const FlowNode& node = entry.node;
    auto* card = Gtk::make_managed<FlowNodeCard>(node, model_.isCurrent(node), model_.isFork(node.id), false);
    card->set_size_request(static_cast<int>(FlowMapModel::kCardWidth), static_cast<int>(FlowMapModel::kCardHeight));
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*card);
    VeruPressStyle{.scale = 0.96}.apply(*button);
    button->set_name("flow-node");
    // Asked for when shown: setting a tooltip on a card on screen would ask the
    // display server where the pointer is each time the card changes page.
    button->set_has_tooltip(true);
    button->signal_query_tooltip().connect(
        [card](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            tooltip->set_text(card->node().displayTitle());
            return true;
        },
        false);
    // The card is a child of the button, so the captured pointer lasts as long as the handler can
    // run.
    button->signal_clicked().connect([this, card] { onOpen_(card->node(), false); });
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this, card, button](int, double x, double y) {
        double tx = x, ty = y;
        // The click comes in button coordinates, while the menu is parented to the view and points
        // at a place in the view.
        button->translate_coordinates(*this, x, y, tx, ty);
        popupNodeMenu(card->node().id, tx, ty);
    });
    button->add_controller(secondary);
    button->insert_before(*this, *menu_);
    Slot slot{button, card, index};
    // The card already shows the page; this call is needed for the accessible label and value,
    // which are set on the button.
    giveCard(slot, index);
    return slot;
}

void FlowTreeView::giveCard(Slot& slot, size_t index) {
    const FlowNode& node = model_.map().placed[index].node;
    slot.index = index;
    slot.card->setNode(node, model_.isCurrent(node), model_.isFork(node.id));
    gtk_accessible_update_property(GTK_ACCESSIBLE(slot.button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   node.displayTitle().c_str(), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                   model_.accessibilityValue(node).c_str(), -1);
}

// Must follow each change of the model's map, since the slots hold indexes into it. Nothing is
// filled in here: the cards go to the spares, and the next allocation gives them out again,
// possibly to other pages than before.
void FlowTreeView::refresh() {
    // Titles, forks and the current card may all have changed: every card is
    // given its page again.
    for (auto& [id, slot] : cards_) {
        // A spare would later be given some other page, so a held or focused card is removed, and
        // its page gets a different one.
        if (busy(*slot.button)) {
            slot.button->unparent();
            continue;
        }
        slot.button->set_child_visible(false);
        spare_.push_back(slot);
    }
    cards_.clear();
    queue_allocate();
    queue_draw();
}

// Null for a page outside the kept area, even if it is on the map.
Gtk::Button* FlowTreeView::cardButton(const Uuid& id) const {
    auto it = cards_.find(id);
    return it == cards_.end() ? nullptr : it->second.button;
}

FlowNodeCard* FlowTreeView::card(const Uuid& id) const {
    auto it = cards_.find(id);
    return it == cards_.end() ? nullptr : it->second.card;
}

void FlowTreeView::popupNodeMenu(const Uuid& id, double x, double y) {
    const auto* entry = model_.placement(id);
    if (!entry) return;
    // A copy, so the menu's actions still have their page if the card is handed on or the map
    // changes while the menu is open.
    menuNode_ = entry->node;
    menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    menu_->popup();
}

// Each line is its own small node: a straight grey one a plain bar, the others
// a drawing over their own bounds only. A drawing node is painted afresh
// through an image of its bounds on every frame, so one over the whole view
// would cost the full view each frame however few lines it held.
void FlowTreeView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const Rect area = visibleArea();
    lastStroked_ = 0;
    // Indexes into edgeCurves(), limited to the lines that concern the visible area.
    const auto lines = model_.edgesIn(area);
    if (!lines.empty() && area.width > 0 && area.height > 0) {
        GtkSnapshot* s = snapshot->gobj();
        const Rgba grey = Veru::primary.resolve(VeruAppearance::schemeOf(*this)).opacity(0.18);
        const GdkRGBA greyColor{static_cast<float>(grey.red), static_cast<float>(grey.green),
                                static_cast<float>(grey.blue), static_cast<float>(grey.alpha)};
        const auto& curves = model_.edgeCurves();
        for (size_t i : lines) {
            const auto& c = curves[i];
            const double width = c.onPath ? 2.2 : 1.3;
            // In view coordinates from here.
            const double x0 = c.start.x - area.x, x1 = c.end.x - area.x;
            const double y0 = c.start.y - area.y, y1 = c.end.y - area.y;
            // A level line on the current path still takes the drawing route below, because it
            // needs the gradient.
            if (y0 == y1 && !c.onPath) {
                graphene_rect_t bar = GRAPHENE_RECT_INIT(static_cast<float>(std::min(x0, x1)),
                                                         static_cast<float>(y0 - width / 2),
                                                         static_cast<float>(std::abs(x1 - x0)),
                                                         static_cast<float>(width));
                gtk_snapshot_append_color(s, &greyColor, &bar);
                ++lastStroked_;
                continue;
            }
            // The line stays within the box of its ends (its control points
            // share their x and y); whole pixels, cut to the view.
            const double pad = std::ceil(width / 2) + 1;
            const double left = std::max(std::floor(std::min(x0, x1) - pad), 0.0);
            const double right = std::min(std::ceil(std::max(x0, x1) + pad), area.width);
            const double top = std::max(std::floor(std::min(y0, y1) - pad), 0.0);
            const double bottom = std::min(std::ceil(std::max(y0, y1) + pad), area.height);
            // Cutting to the view can leave nothing: in a view of 800, a line from 810 to 850 has
            // its left at 807 or more and its right at 800.
            if (right <= left || bottom <= top) continue;
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(left), static_cast<float>(top),
                                                        static_cast<float>(right - left),
                                                        static_cast<float>(bottom - top));
            cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
            // The box is in view coordinates but the curve points are in canvas ones, so the
            // drawing is moved back by the scroll position.
            cairo_translate(cr, -area.x, -area.y);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_move_to(cr, c.start.x, c.start.y);
            cairo_curve_to(cr, c.control1.x, c.control1.y, c.control2.x, c.control2.y, c.end.x, c.end.y);
            if (c.onPath) {
                // Runs between the true ends of the line, so the colours do not shift when
                // scrolling cuts the box.
                cairo_pattern_t* gradient = cairo_pattern_create_linear(c.start.x, c.start.y, c.end.x, c.end.y);
                cairo_pattern_add_color_stop_rgb(gradient, 0, Veru::violet.red, Veru::violet.green, Veru::violet.blue);
                cairo_pattern_add_color_stop_rgb(gradient, 1, Veru::cyan.red, Veru::cyan.green, Veru::cyan.blue);
                cairo_set_source(cr, gradient);
                cairo_pattern_destroy(gradient);
            } else {
                cairo_set_source_rgba(cr, grey.red, grey.green, grey.blue, grey.alpha);
            }
            cairo_set_line_width(cr, width);
            cairo_stroke(cr);
            cairo_destroy(cr);
            ++lastStroked_;
        }
    }
    // Drawn after the lines, so the cards cover them. The menu is left out because a popover draws
    // on a surface of its own.
    for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling())
        if (child != menu_) snapshot_child(*child, snapshot);
}

}  // namespace quarn
