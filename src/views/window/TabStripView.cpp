/*
 * Shows the window's visible tabs as a row of chips that scrolls sideways, with two buttons after
 * it. Changes to the tab list, a tab's pinning or workspace, or the active workspace lead to
 * refreshTabs, which hands the list to ChipRow::update if its ids differ. ChipRow keeps removed
 * chips until their fade ends, places chips during allocation and draws their transitions in its
 * snapshot. A selection change only notes the tab to reveal; the scroll follows after the next
 * allocation, from an idle callback.
 */
#include "views/window/TabStripView.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "design/MotionPolicy.hpp"
#include "design/VeruTabLayout.hpp"
#include "design/VeruTransition.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruTabNamespace.hpp"
#include "design/components/VeruWidgets.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/TabChip.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/TabDragPayload.hpp"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerscroll.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace quarn {

namespace {

constexpr int kStripHeight = 36;
constexpr int kStripSpacing = 4;
constexpr int kBottomPadding = 5;
constexpr double kButtonSize = 26;
constexpr int kTrailingPadding = 8;
constexpr int kRowSpacing = 3;
constexpr int kRowPadding = 8;
// Pixels a step of a mouse wheel moves the row sideways.
constexpr double kWheelStep = 40;

constexpr const char* kStyle = R"css(
.quarn-tab-strip scrolledwindow, .quarn-tab-strip viewport { background: none; }
.quarn-tab-strip scrolledwindow undershoot { background: none; }
)css";

// With reduced motion both transitions are plain fades. Otherwise a new chip grows from 0.6 of its
// size out of one side, while a removed one shrinks to 0.4 about its centre.
VeruTransition insertion(bool reduceMotion) {
    if (reduceMotion) return VeruTransition::opacity();
    return {.fades = true, .scale = 0.6, .anchorX = 0, .anchorY = 0.5};
}

VeruTransition removal(bool reduceMotion) {
    if (reduceMotion) return VeruTransition::opacity();
    return {.fades = true, .scale = 0.4, .anchorX = 0.5, .anchorY = 0.5};
}

}  // namespace

// The chips side by side, each at the width its tab component asks for. When
// the list changes, chips that stay glide to their new places with the row's
// animation; new chips grow in where they belong, removed ones shrink away in
// place without taking room.
class TabStripView::ChipRow : public Gtk::Widget {
public:
    using MakeChip = std::function<TabChip*(const std::shared_ptr<BrowserTab>&)>;

    ChipRow(MakeChip make, std::function<void()> onAllocated)
        : Glib::ObjectBase("QuarnTabChipRow"), make_(std::move(make)), onAllocated_(std::move(onAllocated)),
          animator_(*this) {
        VeruWidgets::unparentChildrenOnDestroy(*this);
    }

    // The animator knows its values by their address inside the entries, so they are cancelled
    // before the entries are freed. GTK also needs the children unparented before their parent is
    // finalized.
    ~ChipRow() override {
        for (auto& entry : entries_) {
            animator_.cancel(&entry->x);
            animator_.cancel(&entry->presence);
        }
        VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
    }

    std::vector<Uuid> ids() const {
        std::vector<Uuid> out;
        for (const auto& entry : entries_)
            if (!entry->leaving) out.push_back(entry->id);
        return out;
    }

    // Merges the new list into the present entries. A known id carries its entry over with chip,
    // place and running glide; an unknown one gets a new chip; what is left in entries_ starts to
    // leave and goes to the end. With A, B, C shown and C, A, D passed in, C and A are kept, D is
    // made and B leaves, giving C, A, D, B.
    void update(const std::vector<std::shared_ptr<BrowserTab>>& tabs, const MotionAnimation& animation,
                bool reduceMotion) {
        std::vector<std::unique_ptr<Entry>> next;
        std::vector<TabChip*> entering;
        for (const auto& tab : tabs) {
            auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->id == tab->id; });
            std::unique_ptr<Entry> entry;
            if (it != entries_.end()) {
                entry = std::move(*it);
                entries_.erase(it);
                if (entry->leaving) {
                    // Back before it had gone: it turns round where it is.
                    entry->leaving = false;
                    entry->chip->set_can_target(true);
                    entry->transition = insertion(reduceMotion);
                    entering.push_back(entry->chip);
                }
            } else {
                entry = std::make_unique<Entry>();
                entry->id = tab->id;
                entry->chip = make_(tab);
                entry->transition = insertion(reduceMotion);
                entry->chip->set_parent(*this);
                entering.push_back(entry->chip);
            }
            next.push_back(std::move(entry));
        }
        std::vector<TabChip*> leaving;
        for (auto& entry : entries_) {
            // An entry already on its way out keeps its running fade.
            if (!entry->leaving) {
                entry->leaving = true;
                // A chip that is going is still drawn but takes no more pointer input.
                entry->chip->set_can_target(false);
                entry->transition = removal(reduceMotion);
                leaving.push_back(entry->chip);
            }
            next.push_back(std::move(entry));
        }
        // The lookups below search entries_, so animations can start only after this.
        entries_ = std::move(next);
        // Child order follows the row, for focus and accessibility.
        for (const auto& entry : entries_) gtk_widget_insert_before(GTK_WIDGET(entry->chip->gobj()), GTK_WIDGET(gobj()), nullptr);

        layoutAnimation_ = animation;
        for (TabChip* chip : entering) {
            // Presence runs from its current value, so a chip caught halfway out grows back from
            // there. A redraw is enough, as presence affects neither place nor width.
            if (Entry* e = find(chip)) animator_.animate(e->presence, {1.0}, animation, [this](const auto&) { queue_draw(); });
        }
        for (TabChip* chip : leaving) {
            if (Entry* e = find(chip))
                animator_.animate(e->presence, {0.0}, animation, [this](const auto&) { queue_draw(); },
                                  [this, chip] {
                                      // Never inside the handler that closed the tab: the
                                      // chip may be running it.
                                      Glib::signal_idle().connect_once(sigc::track_obj([this, chip] { remove(chip); }, *this));
                                  });
        }
        // The resize leads to the allocation in which the chips that stay get their new targets.
        queue_resize();
    }

    // The selection moved: the row's layout follows with this animation.
    void setLayoutAnimation(const MotionAnimation& animation) {
        // Only stored here: the next allocation uses it for chips whose target has changed and
        // then resets it.
        layoutAnimation_ = animation;
        queue_allocate();
    }

    std::vector<TabChip*> chips() const {
        std::vector<TabChip*> out;
        for (const auto& entry : entries_)
            if (!entry->leaving) out.push_back(entry->chip);
        return out;
    }

    size_t leavingCount() const {
        return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->leaving; }));
    }

    // Where the chip rests once the row has settled: leading x and width.
    std::optional<std::pair<double, double>> settledSpan(const Uuid& id) const {
        for (const auto& entry : entries_) {
            // The target of x is given rather than its current value, so a scroll to a gliding
            // chip aims at where it will stop. A chip not yet allocated has no place to give.
            if (entry->id == id && !entry->leaving && entry->placed) return std::pair(entry->x.target()[0], double(entry->width));
        }
        return std::nullopt;
    }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        if (orientation == Gtk::Orientation::VERTICAL) {
            minimum = natural = static_cast<int>(VeruTabLayout::height) + kBottomPadding;
            return;
        }
        // Leaving chips ask for no room. Three staying chips of 100 give 2 * 8 + 3 * 100 + 2 * 3 =
        // 322. Minimum and natural are equal, so the row does not offer to be squeezed.
        int total = 2 * kRowPadding;
        int count = 0;
        for (const auto& entry : entries_) {
            if (entry->leaving) continue;
            total += chipWidth(*entry->chip) + (count++ > 0 ? kRowSpacing : 0);
        }
        minimum = natural = total;
    }

    void size_allocate_vfunc(int width, int height, int baseline) override {
        const bool rtl = get_direction() == Gtk::TextDirection::RTL;
        const int chipHeight = static_cast<int>(VeruTabLayout::height);
        // Chips are centred in the height above the bottom padding, and start at 0 when that
        // height is too small.
        const int top = std::max(0, static_cast<int>(std::lround((height - kBottomPadding - chipHeight) / 2.0)));
        // The loop runs over copied chip pointers and finds each entry anew, again after starting
        // an animation, so it holds no stale entry if entries_ changes meanwhile.
        std::vector<TabChip*> order;
        for (const auto& entry : entries_) order.push_back(entry->chip);

        double x = kRowPadding;
        for (TabChip* chip : order) {
            Entry* entry = find(chip);
            if (!entry) continue;
            if (!entry->leaving) {
                entry->width = chipWidth(*chip);
                const double target = x;
                // Only staying chips move x on. Widths of 100 and 120 give targets 8 and 8 + 100 +
                // 3 = 111; when the first leaves, the second gets target 8 and glides over it.
                x += entry->width + kRowSpacing;
                if (!entry->placed) {
                    // On its first layout a chip has no old place to glide from, so it jumps to
                    // its own and appears through presence alone.
                    entry->x.jumpTo({target});
                    entry->placed = true;
                } else if (entry->x.target()[0] != target) {
                    // Targets are compared, not current positions, so the allocations this glide
                    // itself queues do not start it again.
                    animator_.animate(entry->x, {target}, layoutAnimation_, [this](const auto&) { queue_allocate(); });
                    entry = find(chip);
                    if (!entry) continue;
                }
            }
            const double leading = entry->x.valueAt(Animator::now())[0];
            // In a right-to-left row the leading distance counts from the right edge: in a width
            // of 500, a chip 100 wide at 8 has its left at 500 - 8 - 100 = 392.
            const int left = static_cast<int>(std::lround(rtl ? width - leading - entry->width : leading));
            entry->allocX = left;
            entry->allocY = top;
            entry->height = chipHeight;
            chip->size_allocate(Gtk::Allocation(left, top, entry->width, chipHeight), baseline);
        }
        // A stored animation serves one allocation. Later shifts, as when a chip gets wider, use
        // none until another is set.
        layoutAnimation_ = MotionAnimation::none();
        if (onAllocated_) onAllocated_();
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* s = snapshot->gobj();
        const double now = Animator::now();
        const bool rtl = get_direction() == Gtk::TextDirection::RTL;
        for (const auto& entry : entries_) {
            const double w = entry->width, h = entry->height;
            // Presence picks the frame of the transition, from 0 for gone to 1 for fully there.
            // The transform affects drawing only; the allocation stays as it is.
            const auto frame = entry->transition.frameAt(entry->presence.valueAt(now)[0], w, h, rtl);
            if (frame.opacity <= 0) continue;
            gtk_snapshot_save(s);
            graphene_point_t shift = GRAPHENE_POINT_INIT(static_cast<float>(frame.translateX), static_cast<float>(frame.translateY));
            gtk_snapshot_translate(s, &shift);
            if (frame.scale != 1) {
                // Scaling happens about the anchor: move to it, scale, move back. A chip at 100
                // with width 80 and anchor 0.5 has its anchor at 140, so at scale 0.4 it spans 124
                // to 156.
                graphene_point_t anchor = GRAPHENE_POINT_INIT(static_cast<float>(entry->allocX + frame.anchorX * w),
                                                              static_cast<float>(entry->allocY + frame.anchorY * h));
                graphene_point_t back = GRAPHENE_POINT_INIT(-anchor.x, -anchor.y);
                gtk_snapshot_translate(s, &anchor);
                gtk_snapshot_scale(s, static_cast<float>(frame.scale), static_cast<float>(frame.scale));
                gtk_snapshot_translate(s, &back);
            }
            if (frame.opacity < 1) gtk_snapshot_push_opacity(s, frame.opacity);
            snapshot_child(*entry->chip, snapshot);
            // Push and pop depend on the same test, which keeps the snapshot's stack balanced
            // before the restore.
            if (frame.opacity < 1) gtk_snapshot_pop(s);
            gtk_snapshot_restore(s);
        }
    }

private:
    // One chip with its animation state. Entries are held by pointer so that x and presence keep
    // their address while the vector is rearranged.
    struct Entry {
        Uuid id;
        TabChip* chip = nullptr;
        AnimatedValue<1> x;
        AnimatedValue<1> presence{{0.0}};
        VeruTransition transition;
        bool leaving = false;
        // False until the first allocation has given x a real target.
        bool placed = false;
        int width = 0;
        int allocX = 0;
        int allocY = 0;
        int height = 0;
    };

    static int chipWidth(TabChip& chip) {
        int min = 0, nat = 0, b1 = -1, b2 = -1;
        // Measuring and allocating both take this natural width, so the room asked for matches the
        // room used.
        chip.measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, b1, b2);
        return nat;
    }

    Entry* find(const TabChip* chip) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [chip](const auto& e) { return e->chip == chip; });
        return it == entries_.end() ? nullptr : it->get();
    }

    // A chip that has finished leaving goes out of the row.
    void remove(TabChip* chip) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [chip](const auto& e) { return e->chip == chip; });
        // The chip may have come back between the end of its fade and this idle call, and then it
        // stays.
        if (it == entries_.end() || !(*it)->leaving) return;
        animator_.cancel(&(*it)->x);
        animator_.cancel(&(*it)->presence);
        entries_.erase(it);
        // This gives up the row's hold on the chip, so the pointer is not used afterwards.
        chip->unparent();
        queue_resize();
    }

    MakeChip make_;
    std::function<void()> onAllocated_;
    std::vector<std::unique_ptr<Entry>> entries_;
    MotionAnimation layoutAnimation_;
    Animator animator_;
};

TabStripView::TabStripView(BrowserWindowState& state, AppEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, kStripSpacing),
      state_(state),
      environment_(environment),
      selection_(std::make_shared<VeruTabNamespace>()),
      animator_(*this) {
    installViewStyle("TabStripView", kStyle);
    add_css_class("quarn-tab-strip");
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Tabs").c_str(), -1);
    set_size_request(-1, kStripHeight);

    row_ = Gtk::make_managed<ChipRow>(
        [this](const std::shared_ptr<BrowserTab>& tab) {
            return Gtk::make_managed<TabChip>(tab, state_, selection_, environment_.scheduler());
        },
        [this] {
            if (!pendingReveal_) return;
            // After layout: the adjustment knows the row's new width by then.
            Glib::signal_idle().connect_once(sigc::track_obj(
                [this] {
                    // The request is cleared as it is taken, so idle calls queued by several
                    // allocations scroll only once.
                    if (auto id = std::exchange(pendingReveal_, std::nullopt)) reveal(*id);
                },
                *this));
        });
    // EXTERNAL lets the row be wider than the scroller without a scrollbar; NEVER makes the height
    // follow the row.
    scroller_.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    scroller_.set_has_frame(false);
    scroller_.set_hexpand(true);
    scroller_.set_child(*row_);
    // GTK wraps a child that cannot scroll by itself in a viewport, whose own scrolling to the
    // focused widget would compete with reveal.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller_.get_child())) viewport->set_scroll_to_focus(false);
    append(scroller_);

    // A mouse wheel turned over the row moves it sideways.
    auto wheel = Gtk::EventControllerScroll::create();
    wheel->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    wheel->signal_scroll().connect(
        [this](double dx, double dy) {
            // Events with sideways movement are passed on to the scroller's own handling.
            if (dx != 0 || dy == 0) return false;
            auto adjustment = scroller_.get_hadjustment();
            const double step = dy * kWheelStep;
            const double limit = adjustment->get_upper() - adjustment->get_page_size();
            // A running reveal would overwrite the new position on its next frame.
            animator_.cancel(&scroll_);
            // With an upper of 900 and a page of 600 the limit is 300, so one step from 280 stops
            // at 300, not 320.
            adjustment->set_value(std::clamp(adjustment->get_value() + step, adjustment->get_lower(), limit));
            return true;
        },
        false);
    // The capture phase lets this handler act before the chips and the scroller.
    wheel->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    scroller_.add_controller(wheel);

    constellationButton_ = Gtk::make_managed<VeruIconButton>(
        "sparkle", tr("Tab Constellation"), false, std::nullopt, kButtonSize,
        [this] { state_.performCommand(CommandID::showConstellation); });
    constellationButton_->set_name("constellation-button");
    newTabButton_ = Gtk::make_managed<VeruIconButton>("plus", tr("New Tab"), false, std::nullopt, kButtonSize,
                                                      [this] { state_.performCommand(CommandID::newTab); });
    newTabButton_->set_name("new-tab-button");
    newTabButton_->set_margin_end(kTrailingPadding);
    for (VeruIconButton* button : {constellationButton_, newTabButton_}) {
        button->set_valign(Gtk::Align::CENTER);
        button->set_margin_bottom(kBottomPadding);
        append(*button);
    }
    constellationButton_->set_sensitive(state_.canPerformCommand(CommandID::showConstellation));
    // Lit while the constellation shows.
    auto followOverlay = [this] { constellationButton_->setActive(state_.veruOverlay() == VeruOverlay::constellation); };
    state_.veruOverlay.signalChanged().connect(sigc::track_obj(sigc::hide(followOverlay), *this));
    // The signal reports changes only, so the first state is set by hand.
    followOverlay();

    // A tab dropped outside any chip goes to the end of the window's tabs.
    dropTarget_ = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    dropTarget_->signal_enter().connect([](double, double) { return Gdk::DragAction::MOVE; }, false);
    dropTarget_->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) {
            if (!G_VALUE_HOLDS_STRING(value.gobj())) return false;
            const char* text = g_value_get_string(value.gobj());
            if (!text) return false;
            return dropTabPayload(state_, {std::string(text)}, std::nullopt);
        },
        false);
    add_controller(dropTarget_);

    state_.tabs.signalChanged().connect(sigc::track_obj(
        [this](const auto&) {
            observeTabs();
            refreshTabs();
        },
        *this));
    state_.activeWorkspaceID.signalChanged().connect(sigc::track_obj([this](const auto&) { refreshTabs(); }, *this));
    state_.selectedTabID.signalChanged().connect(sigc::track_obj([this](const auto&) { selectionChanged(); }, *this));

    observeTabs();
    refreshTabs();
}

TabStripView::~TabStripView() {
    // These slots hold a plain this without tracking, and the shared tabs may outlive the strip.
    for (auto& connection : tabConnections_) connection.disconnect();
}

std::vector<TabChip*> TabStripView::chips() const { return row_->chips(); }

// A closed tab whose chip is still fading gives null, as only staying chips are searched.
TabChip* TabStripView::chip(const Uuid& id) const {
    for (TabChip* chip : row_->chips())
        if (chip->tab()->id == id) return chip;
    return nullptr;
}

size_t TabStripView::leavingCount() const { return row_->leavingCount(); }

// Old connections are dropped first, or a tab that stays would call refreshTabs once more after
// each change of the list.
void TabStripView::observeTabs() {
    // Pinning and moving between workspaces change which tabs show, and where.
    for (auto& connection : tabConnections_) connection.disconnect();
    tabConnections_.clear();
    for (const auto& tab : state_.tabs()) {
        tabConnections_.push_back(tab->isPinned.signalChanged().connect([this](bool) { refreshTabs(); }));
        tabConnections_.push_back(tab->workspaceID.signalChanged().connect([this](const auto&) { refreshTabs(); }));
    }
}

void TabStripView::refreshTabs() {
    const auto visible = state_.visibleTabs();
    std::vector<Uuid> ids;
    for (const auto& tab : visible) ids.push_back(tab->id);
    // The order counts too, so a move within the row gets through, while an unchanged row starts
    // no animation.
    if (ids == row_->ids()) return;
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    row_->update(visible, policy.resolve(MotionToken::spring), policy.reduceMotion);
}

void TabStripView::selectionChanged() {
    // This also queues the allocation that triggers the reveal. It runs later, so the id set below
    // is there in time.
    row_->setLayoutAnimation(VeruEnvironment::animation(*this, MotionToken::spring));
    // Clearing the selection scrolls nothing.
    pendingReveal_ = state_.selectedTabID();
}

// Scrolls by the least that brings the chip into view. With a page of 300 at position 100, a chip
// at 50 gives 50, one spanning 380 to 480 gives 180, and one spanning 150 to 250 moves nothing.
void TabStripView::reveal(const Uuid& id) {
    const auto span = row_->settledSpan(id);
    if (!span) return;
    auto adjustment = scroller_.get_hadjustment();
    const double page = adjustment->get_page_size();
    if (page <= 0) return;
    const double current = adjustment->get_value();
    double target = current;
    if (span->first < current) {
        target = span->first;
    } else if (span->first + span->second > current + page) {
        target = span->first + span->second - page;
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    target = std::clamp(target, adjustment->get_lower(), std::max(adjustment->get_lower(), adjustment->get_upper() - page));
    if (target == current) return;
    // The wheel moves the adjustment without touching scroll_, so the animation is first set to
    // where the row stands now.
    scroll_.jumpTo({current});
    animator_.animate(scroll_, {target}, VeruEnvironment::animation(*this, MotionToken::standard),
                      [this](const AnimatedValue<1>::Vector& value) { scroller_.get_hadjustment()->set_value(value[0]); });
}

}  // namespace quarn
