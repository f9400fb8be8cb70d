/*
 * Shows a trail of visited steps, grouped into journeys, under a fixed header. The body takes one
 * of three forms, chosen in rebuildContent: an empty message, a single compact list, or a journey
 * list beside a tree. Input goes to the model first, through update, setSizeClass, setRecording, a
 * pick or a forget, and the widgets are then brought in line with it, so a change to the model has
 * to be followed by a rebuild. Opening, deleting and leaving go out through the callbacks, which
 * may be unset. Long journey lists fill over several frames by a tick callback that has to stop
 * before its list goes.
 */
#include "flow/views/FlowMapView.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruBin.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruSectionHeader.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "flow/views/FlowNodeCard.hpp"
#include "flow/views/FlowTreeView.hpp"
#include "flow/views/JourneyRow.hpp"

#include <giomm/menu.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <utility>

namespace quarn {

namespace {

// A size request, so a minimum: the list never scrolls sideways and grows past this if its rows
// need more. The tree beside it expands into the rest.
constexpr int kJourneyListWidth = 250;

// A token colour (at an opacity) behind its child, or alone as a hairline or guide.
class Fill : public VeruBin {
public:
    // Glib::ObjectBase is a virtual base, so this most derived class has to pass the type name
    // itself.
    Fill(const DynamicColor& color, double opacity = 1) : Glib::ObjectBase("QuarnFlowFill"), color_(color.opacity(opacity)) {}

protected:
    // The colour is resolved at each draw, so the fill follows a switch between light and dark. It
    // is painted before the child, which would otherwise be covered.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        VeruDrawing::fill(snapshot->gobj(), rect, 0, color_.resolve(VeruAppearance::schemeOf(*this)));
        if (auto* c = child()) snapshot_child(*c, snapshot);
    }

private:
    DynamicColor color_;
};

// One pixel across and expanding along `along`. The line is managed, so the caller has to put it
// into a container, which then owns it.
Fill& hairline(Gtk::Orientation along) {
    auto* line = Gtk::make_managed<Fill>(Veru::hairline);
    if (along == Gtk::Orientation::HORIZONTAL) {
        line->set_size_request(-1, 1);
        line->set_hexpand(true);
    } else {
        line->set_size_request(1, -1);
        line->set_vexpand(true);
    }
    return *line;
}

// A secondary-button click on `widget` calls `popup` with the point in `widget`.
void onSecondaryClick(Gtk::Widget& widget, std::function<void(double, double)> popup) {
    auto click = Gtk::GestureClick::create();
    // Limited to the secondary button, so the gesture leaves primary clicks to the button it sits
    // on.
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([popup = std::move(popup)](int, double x, double y) { popup(x, y); });
    widget.add_controller(click);
}

}  // namespace

// The model is filled before any widget is made, because the header's menu, the counts and the
// body are read from it. Whether setSnapshot moved the shown journey doesn't matter here: the
// first build makes everything anyway.
FlowMapView::FlowMapView(FlowTrail trail, std::optional<Uuid> currentNodeID, bool isPrivate, bool isRecording,
                         Callbacks callbacks, std::function<Date()> now)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), model_(std::move(now)), callbacks_(std::move(callbacks)) {
    set_name("flow-map");
    model_.setPrivate(isPrivate);
    model_.setRecording(isRecording);
    model_.setSnapshot(std::move(trail), currentNodeID);

    actions_ = Gio::SimpleActionGroup::create();
    // Acts on the root stored by popupJourneyMenu, copied first so that the callback and the model
    // get the same journey even if the callback leads to another value. The shown root is compared
    // around forgotFromRow: forgetting the shown journey replaces the tree, while forgetting
    // another one only refreshes it and keeps its scroll position.
    actions_->add_action("forget", [this] {
        if (!menuRoot_) return;
        const Uuid root = *menuRoot_;
        if (callbacks_.onDeleteJourney) callbacks_.onDeleteJourney(root);
        const auto before = model_.shownRoot();
        model_.forgotFromRow(root);
        rebuildContent(model_.shownRoot() != before);
    });
    // The flag passed to onOpen is the one difference between this action and "branch": false
    // here, true for a new tab. Both use the node stored by popupNodeMenu.
    actions_->add_action("back", [this] {
        if (menuNode_ && callbacks_.onOpen) callbacks_.onOpen(*menuNode_, false);
    });
    actions_->add_action("branch", [this] {
        if (menuNode_ && callbacks_.onOpen) callbacks_.onOpen(*menuNode_, true);
    });
    actions_->add_action("copy", [this] {
        if (menuNode_) copyFlowNodeLink(*menuNode_, *this);
    });
    // The prefix has to match the "flow-map." in the menu items below. The menus find the group
    // because they are parented to this view.
    insert_action_group("flow-map", actions_);

    auto forget = Gio::Menu::create();
    forget->append(tr("Forget This Journey"), "flow-map.forget");
    rowMenu_ = Gtk::make_managed<Gtk::PopoverMenu>(forget);
    rowMenu_->set_has_arrow(false);
    // Parented to the view and not to a row, so one menu serves every row and outlives the rows
    // when the list is rebuilt. popupJourneyMenu therefore has to translate the click into the
    // view's coordinates.
    rowMenu_->set_parent(*this);
    auto node = Gio::Menu::create();
    auto entry = [&](const std::string& title, const char* action, const char* symbol) {
        auto item = Gio::MenuItem::create(title, action);
        item->set_attribute_value("verb-icon", Glib::Variant<Glib::ustring>::create(symbol));
        node->append_item(item);
    };
    entry(tr("Go Back to This Step"), "flow-map.back", "edit-undo-symbolic");
    entry(tr("Branch in a New Tab"), "flow-map.branch", "quarn-branch-symbolic");
    entry(tr("Copy Link"), "flow-map.copy", "edit-copy-symbolic");
    nodeMenu_ = Gtk::make_managed<Gtk::PopoverMenu>(node);
    nodeMenu_->set_has_arrow(false);
    nodeMenu_->set_parent(*this);

    // The order of the appends is the order on screen. The header also has to exist before
    // rebuildContent, which writes to counts_ and journeyMenu_ straight away.
    buildHeader();
    append(hairline(Gtk::Orientation::HORIZONTAL));
    content_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    content_->set_vexpand(true);
    content_->set_hexpand(true);
    append(*content_);
    rebuildContent(true);

    // "Done" is the cancel action: Escape anywhere in the window leaves.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::GLOBAL);
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape), Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            // The key counts as handled even when no callback is set, so nothing else reacts to
            // it.
            if (callbacks_.onDismiss) callbacks_.onDismiss();
            return true;
        })));
    add_controller(shortcuts);
}

// The box unparents its children, the menus included, as it goes.
FlowMapView::~FlowMapView() { stopJourneyBatches(); }

// Zero means that no callback is installed, so this may be called at any time and more than once.
// The tick holds a bare pointer to the view and appends to journeyList_, so it has to end before
// either goes.
void FlowMapView::stopJourneyBatches() {
    if (journeyTick_) gtk_widget_remove_tick_callback(Gtk::Widget::gobj(), journeyTick_);
    journeyTick_ = 0;
}

// The background goes first, since the base class then draws the children over it.
void FlowMapView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    VeruDrawing::fill(snapshot->gobj(), rect, 0, Veru::background.resolve(VeruAppearance::schemeOf(*this)));
    Gtk::Box::snapshot_vfunc(snapshot);
}

void FlowMapView::buildHeader() {
    header_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    header_->set_margin_start(16);
    header_->set_margin_end(16);
    header_->set_margin_top(12);
    header_->set_margin_bottom(12);
    auto* symbol = Gtk::make_managed<VeruSymbolView>("point.3.connected.trianglepath.dotted", VeruText::title3Size);
    symbol->setGradient(Veru::accentGradient());
    symbol->set_valign(Gtk::Align::CENTER);
    header_->append(*symbol);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    titles->set_valign(Gtk::Align::CENTER);
    titles->append(VeruText::label(tr("Flow"), {.size = VeruText::headlineSize, .weight = VeruText::semibold}));
    // Stays empty until rebuildContent sets the text.
    counts_ = &VeruText::label("", {.size = VeruText::captionSize}, VeruText::Style::secondary);
    titles->append(*counts_);
    header_->append(*titles);
    // Takes up the free width and so pushes the journey menu and "Done" to the far end.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    header_->append(*spacer);
    journeyMenu_ = Gtk::make_managed<Gtk::MenuButton>();
    journeyMenu_->set_icon_name("view-list-bullet-symbolic");
    journeyMenu_->set_tooltip_text(tr("Journeys"));
    // The button shows only an icon, so a screen reader needs this label. The -1 ends the variadic
    // property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(journeyMenu_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Journeys").c_str(), -1);
    header_->append(*journeyMenu_);
    done_ = Gtk::make_managed<Gtk::Button>(tr("Done"));
    done_->set_name("flow-done");
    done_->set_valign(Gtk::Align::CENTER);
    done_->signal_clicked().connect([this] {
        if (callbacks_.onDismiss) callbacks_.onDismiss();
    });
    header_->append(*done_);
    append(*header_);
}

// setSnapshot reports whether the shown journey changed. If it didn't, the tree is refreshed in
// place, so a step added to the trail doesn't throw away the scroll position.
void FlowMapView::update(FlowTrail trail, std::optional<Uuid> currentNodeID) {
    const bool moved = model_.setSnapshot(std::move(trail), currentNodeID);
    rebuildContent(moved);
}

// The content is rebuilt even when compactness stays the same, but then without asking for a new
// tree.
void FlowMapView::setSizeClass(std::optional<UserInterfaceSizeClass> sizeClass) {
    const bool wasCompact = model_.isCompact();
    model_.setSizeClass(sizeClass);
    rebuildContent(wasCompact != model_.isCompact());
}

void FlowMapView::setRecording(bool isRecording) {
    // Without this check, a repeated value would make the journey list again for nothing.
    if (model_.isRecording() == isRecording) return;
    model_.setRecording(isRecording);
    rebuildContent(false);
}

// The popover is made anew each time, so its titles match the model's journeys. When the menu
// isn't shown, the button is just hidden.
void FlowMapView::rebuildJourneyMenu() {
    journeyMenu_->set_visible(model_.showsJourneyMenu());
    if (!model_.showsJourneyMenu()) return;
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    for (const auto& journey : model_.journeys()) {
        auto* item = Gtk::make_managed<Gtk::Button>(journey.root.displayTitle());
        item->set_has_frame(false);
        // Copied, as the reference into the model's journeys may not outlast the next snapshot.
        const Uuid root = journey.id();
        item->signal_clicked().connect([this, popover, root] {
            // Closed before the pick, because in the compact form pick rebuilds the content and
            // with it this popover.
            popover->popdown();
            pick(root, false);
        });
        list->append(*item);
    }
    popover->set_child(*list);
    journeyMenu_->set_popover(*popover);
}

// Everything below the header from the model. The tree is made again only
// when `newTree` (another journey shown); otherwise it keeps its scroll and
// entrance and just redraws.
void FlowMapView::rebuildContent(bool newTree) {
    counts_->set_text(model_.countsLine());
    rebuildJourneyMenu();

    // The empty message wins over the size class: with no path to show, compact and regular look
    // alike.
    const bool regular = !model_.emptyMessage() && !model_.isCompact();
    // The map is already up, so its frame stays and only the list and tree inside change. A
    // missing tree is made even without `newTree`, as when no journey was shown before.
    if (regular && mapArea_) {
        fillJourneyList();
        if (newTree || !tree_)
            replaceTree();
        else
            tree_->refresh();
        return;
    }
    while (auto* child = content_->get_first_child()) content_->remove(*child);
    // Removing the children has dropped the managed widgets, so the tick must not append to the
    // old list, and the pointers and vectors below must not keep naming them.
    stopJourneyBatches();
    journeyList_ = nullptr;
    empty_ = nullptr;
    tree_ = nullptr;
    treeScroller_ = nullptr;
    mapArea_ = nullptr;
    listScroller_ = nullptr;
    journeyButtons_.clear();
    journeyRows_.clear();
    compactRows_.clear();
    compactForget_ = nullptr;

    if (auto message = model_.emptyMessage()) {
        empty_ = Gtk::make_managed<VeruEmptyState>("point.3.connected.trianglepath.dotted", tr("No path yet"), *message);
        empty_->set_vexpand(true);
        content_->append(*empty_);
        return;
    }
    if (model_.isCompact()) {
        content_->append(makeCompactList());
        return;
    }
    mapArea_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    mapArea_->set_vexpand(true);
    listScroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    listScroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    auto* background = Gtk::make_managed<Fill>(Veru::sunken, 0.5);
    background->setChild(listScroller_);
    background->set_size_request(kJourneyListWidth, -1);
    mapArea_->append(*background);
    mapArea_->append(hairline(Gtk::Orientation::VERTICAL));
    content_->append(*mapArea_);
    fillJourneyList();
    // Comes last, since replaceTree appends to mapArea_ and so lands to the right of the list and
    // the hairline.
    replaceTree();
}

// A fresh tree for the shown journey: its entrance and its centring run again.
void FlowMapView::replaceTree() {
    if (treeScroller_) mapArea_->remove(*treeScroller_);
    treeScroller_ = nullptr;
    tree_ = nullptr;
    // With no journey to show, tree_ stays null, which makes the next rebuildContent try again.
    if (!model_.shownRoot()) return;
    treeScroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    treeScroller_->set_hexpand(true);
    treeScroller_->set_vexpand(true);
    tree_ = Gtk::make_managed<FlowTreeView>(model_, callbacks_.onOpen);
    treeScroller_->set_child(*tree_);
    mapArea_->append(*treeScroller_);
}

// Only the rows a window can show are made before the first frame; the rest
// follow a batch per frame, so a long history opens as fast as a short one.
void FlowMapView::fillJourneyList() {
    // Has to come first: a batch still running would otherwise go on beside the new one, and its
    // id would be lost when journeyTick_ is overwritten.
    stopJourneyBatches();
    journeyList_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    journeyList_->set_margin(8);
    auto* heading = Gtk::make_managed<VeruSectionHeader>(tr("Journeys"));
    heading->set_margin_start(8);
    heading->set_margin_end(8);
    heading->set_margin_top(6);
    heading->set_margin_bottom(6);
    journeyList_->append(*heading);
    // Cleared before the first batch, because the number of buttons tells appendJourneyRows where
    // to go on.
    journeyButtons_.clear();
    journeyRows_.clear();
    appendJourneyRows(kJourneyRowsPerBatch);
    listScroller_->set_child(*journeyList_);
    if (hasAllJourneyRows()) return;
    // The first tick comes in the frame that shows the list, before its layout.
    journeyTickSeen_ = false;
    // If a batch were 20 rows and there were 50 journeys, 20 would be made above, none on the
    // first tick, 20 on the second and 10 on the third, which ends the callback.
    journeyTick_ = gtk_widget_add_tick_callback(
        Gtk::Widget::gobj(),
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto* self = static_cast<FlowMapView*>(data);
            if (!std::exchange(self->journeyTickSeen_, true)) return G_SOURCE_CONTINUE;
            self->appendJourneyRows(kJourneyRowsPerBatch);
            if (!self->hasAllJourneyRows()) return G_SOURCE_CONTINUE;
            // Cleared because returning G_SOURCE_REMOVE already drops the callback;
            // stopJourneyBatches must not remove it a second time.
            self->journeyTick_ = 0;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

// Goes on from the rows already made and stops at the last journey: with 45 journeys, 40 rows and
// a count of 20, the end is min(45, 60) = 45, so five are added. Rows follow the model's order, so
// when the journeys change the list has to be started over through fillJourneyList.
void FlowMapView::appendJourneyRows(size_t count) {
    const auto& journeys = model_.journeys();
    const size_t end = std::min(journeys.size(), journeyButtons_.size() + count);
    for (size_t i = journeyButtons_.size(); i < end; ++i) {
        const auto& journey = journeys[i];
        auto* row = Gtk::make_managed<JourneyRow>(journey, model_.isShown(journey), model_.caption(journey));
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*row);
        VeruPressStyle{.scale = 0.98}.apply(*button);
        const Uuid root = journey.id();
        button->signal_clicked().connect([this, root] { pick(root, true); });
        onSecondaryClick(*button, [this, root, button](double x, double y) { popupJourneyMenu(root, *button, x, y); });
        journeyList_->append(*button);
        // Both vectors grow together, so the same index in each means the same journey.
        journeyButtons_.push_back(button);
        journeyRows_.push_back(row);
    }
}

// Returns a managed scroller that the caller has to append. Without a shown journey it holds an
// empty list and no forget button, so compactForget_ stays null.
Gtk::Widget& FlowMapView::makeCompactList() {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    list->set_margin_start(12);
    list->set_margin_end(12);
    list->set_margin_top(10);
    list->set_margin_bottom(10);
    scroller->set_child(*list);
    const auto root = model_.shownRoot();
    if (!root) return *scroller;
    for (const auto& item : model_.journeyRows()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
        row->set_size_request(-1, 52);
        // Each guide takes 18 pixels, 2 for the line and 8 on either side, so three guides indent
        // the card by 54.
        for (int64_t i = 0; i < FlowMapModel::depthGuides(item.depth); ++i) {
            auto* guide = Gtk::make_managed<Fill>(Veru::hairline);
            guide->set_size_request(2, -1);  // 1.5 points, on whole pixels
            guide->set_margin_start(8);
            guide->set_margin_end(8);
            row->append(*guide);
        }
        auto* card = Gtk::make_managed<FlowNodeCard>(item.node, model_.isCurrent(item.node),
                                                     model_.branchesInTrail(item.node.id), true);
        card->set_hexpand(true);
        card->set_margin_top(4);
        card->set_margin_bottom(4);
        row->append(*card);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*row);
        VeruPressStyle{.scale = 0.98}.apply(*button);
        // The handlers keep their own copy, since `item` ends with this pass of the loop.
        const FlowNode node = item.node;
        button->signal_clicked().connect([this, node] {
            if (callbacks_.onOpen) callbacks_.onOpen(node, false);
        });
        onSecondaryClick(*button, [this, node, button](double x, double y) { popupNodeMenu(node, *button, x, y); });
        list->append(*button);
        compactRows_.push_back(button);
    }
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    label->set_halign(Gtk::Align::CENTER);
    label->append(*Gtk::make_managed<VeruSymbolView>("trash", VeruText::calloutSize));
    label->append(VeruText::label(tr("Forget This Journey"), {.size = VeruText::calloutSize}));
    compactForget_ = Gtk::make_managed<Gtk::Button>();
    compactForget_->set_child(*label);
    compactForget_->add_css_class("destructive-action");
    compactForget_->set_margin_top(18);
    compactForget_->set_hexpand(true);
    // `root` is the journey shown when the list was made, and the early return above ensures that
    // it has a value. The host is told before the model forgets it, then the list is rebuilt for
    // whatever the model shows next.
    compactForget_->signal_clicked().connect([this, root] {
        if (callbacks_.onDeleteJourney) callbacks_.onDeleteJourney(*root);
        model_.forgotShown();
        rebuildContent(true);
    });
    list->append(*compactForget_);
    return *scroller;
}

// Rows are updated even when the selection didn't move; those made by later batches ask the model
// themselves. With the map up, only the tree is replaced, so the list keeps its scroll position
// and the rows can animate. Otherwise the whole content is made again.
void FlowMapView::pick(const Uuid& root, bool animated) {
    const bool moved = model_.select(root);
    const MotionAnimation animation =
        animated ? MotionPolicy::current().resolve(MotionToken::standard) : MotionAnimation::none();
    for (auto* row : journeyRows_) row->setSelected(model_.isShown(row->journey()), animation);
    if (!moved) return;
    if (mapArea_)
        replaceTree();
    else
        rebuildContent(true);
}

// Null also for a journey whose row is still waiting for its batch, and in the compact and empty
// forms, which have no such rows.
JourneyRow* FlowMapView::journeyRow(const Uuid& root) const {
    for (auto* row : journeyRows_)
        if (row->journey().id() == root) return row;
    return nullptr;
}

// The root is stored before the menu opens, because the "forget" action reads it from there. A
// click at (20, 10) in a button placed at (8, 90) in the view points the menu at (28, 100).
void FlowMapView::popupJourneyMenu(const Uuid& root, Gtk::Widget& over, double x, double y) {
    menuRoot_ = root;
    double tx = x, ty = y;
    over.translate_coordinates(*this, x, y, tx, ty);
    rowMenu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(tx), static_cast<int>(ty), 1, 1));
    rowMenu_->popup();
}

void FlowMapView::popupNodeMenu(const FlowNode& node, Gtk::Widget& over, double x, double y) {
    // A copy of the node, so the menu's actions still have it if the row is rebuilt while the menu
    // is open.
    menuNode_ = node;
    // Starts from the untranslated point, which stays in use if the two widgets have no common
    // ancestor.
    double tx = x, ty = y;
    over.translate_coordinates(*this, x, y, tx, ty);
    nodeMenu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(tx), static_cast<int>(ty), 1, 1));
    nodeMenu_->popup();
}

}  // namespace quarn
