/*
 * Shows the active workspace's tabs as a list, with one page per workspace in a stack, so that
 * switching back reuses widgets already built. Changes in the window state or in a tab only
 * schedule work: update runs once for a burst of signals, fills the active page through splice and
 * brings it into view, then scheduleBuilding prepares the other workspaces' pages in idle time.
 * The list model holds only row keys; binding a key finds its row in rowsByKey and its widget
 * through widgetFor. A page holds a reference to each kept widget, which evict, dropPage or the
 * destructor gives back.
 */
#include "views/sidebar/TabsPanel.hpp"

#include "base/I18n.hpp"
#include "design/components/HoverRow.hpp"
#include "design/components/SectionLabel.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/sidebar/FlowFavorites.hpp"
#include "views/sidebar/GroupSection.hpp"
#include "views/sidebar/TabRow.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"

#include "windows/Workspace.hpp"

#include <glibmm/main.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringobject.h>

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace quarn {

namespace {

constexpr int kSpacing = 3;
constexpr int kPadding = 10;

// Searches depth first, the root before its children, and returns the first match or null. It sees
// only widgets now in the tree, so a row the list view has not bound is not found.
template <class T, class Match>
T* findIn(Gtk::Widget& root, const Match& match) {
    if (auto* found = dynamic_cast<T*>(&root); found && match(*found)) return found;
    for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (T* found = findIn<T>(*child, match)) return found;
    return nullptr;
}

Gtk::Widget* sectionLabel(const std::string& text, int paddingAbove) {
    auto* label = Gtk::make_managed<SectionLabel>(text);
    label->set_margin_top(paddingAbove);
    return label;
}

}  // namespace

TabsPanel::TabsPanel(BrowserWindowState& state) : Glib::ObjectBase("QuarnTabsPanel"), state_(state) {
    installViewStyle("TabsPanel",
                     "listview.quarn-tabs-list, listview.quarn-tabs-list > row { background: none; padding: 0; "
                     "border: none; box-shadow: none; color: inherit; }\n"
                     "button.quarn-new-tab-row { padding: 0; min-height: 0; background: none; }\n");
    add_css_class("quarn-tabs-panel");
    set_hexpand(true);
    set_vexpand(true);
    // The pages swap at once, and the two settings below keep hidden pages from setting the
    // panel's size.
    set_transition_type(Gtk::StackTransitionType::NONE);
    set_hhomogeneous(false);
    set_vhomogeneous(false);

    auto schedule = [this](const auto&) { scheduleUpdate(); };
    state_.tabs.signalChanged().connect(sigc::track_obj(
        [this](const auto&) {
            // Marks that hidden pages may still hold rows of closed tabs; scheduleBuilding clears
            // the mark when it deals with them. The watches are renewed at once, so a change to a
            // new tab is heard before the update runs.
            tabsChanged_ = true;
            watchTabs();
            scheduleUpdate();
        },
        *this));
    state_.groups.signalChanged().connect(sigc::track_obj(schedule, *this));
    state_.workspaces.signalChanged().connect(sigc::track_obj(schedule, *this));
    state_.activeWorkspaceID.signalChanged().connect(sigc::track_obj(schedule, *this));
    watchTabs();
    // The first update runs directly, not in idle, so shown_ is set once the constructor returns;
    // the lookups at the end dereference it unchecked.
    update();
}

TabsPanel::~TabsPanel() {
    // The idle handlers and tab watches capture a bare this without track_obj, so they must be cut
    // here or they could run after the panel is gone.
    pendingUpdate_.disconnect();
    pendingBuild_.disconnect();
    for (auto& watch : tabWatches_) watch.disconnect();
    // The stack has let go of its lists by now; only the kept widgets are ours.
    shown_ = nullptr;
    // Gives back the reference that widgetFor took for each kept widget.
    for (auto& [id, page] : pages_)
        for (auto& [key, kept] : page->widgets) kept.widget->unreference();
}

// Adds an empty page to the stack; the caller fills it with splice. The workspace must not have a
// page yet, which both callers check first.
TabsPanel::Page& TabsPanel::makePage(const Uuid& workspaceID) {
    auto made = std::make_unique<Page>();
    // The Page stays at this address when its unique_ptr moves into pages_, so the bind handler
    // can capture the raw pointer.
    Page* page = made.get();
    page->workspaceID = workspaceID;
    page->keys = Gtk::StringList::create({});

    auto factory = Gtk::SignalListItemFactory::create();
    // Setup makes only an empty holder; the row's widget is put in at binding, so the list view
    // can recycle holders while the page keeps the widgets. The bottom margin makes the 3-pixel
    // gap between rows.
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        holder->set_margin_bottom(kSpacing);
        item->set_child(*holder);
        item->set_activatable(false);
        item->set_selectable(false);
    });
    factory->signal_bind().connect([this, page](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* holder = dynamic_cast<Gtk::Box*>(item->get_child());
        auto key = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (!holder || !key) return;
        auto found = page->rowsByKey.find(key->get_string().raw());
        Gtk::Widget* widget = nullptr;
        // Erasing the key from entering both asks whether the row is new and uses the mark up, so
        // a row enters animated once at most. A key without a row leaves the widget null, and the
        // holder ends up empty.
        if (found != page->rowsByKey.end())
            widget = widgetFor(*page, *found->second, page->entering.erase(found->first) > 0);
        // Unbinding leaves the widget in its holder: after a splice the list view
        // binds each later row again to the same item, and a widget already in
        // place stays (moving it would unroot and reroot it).
        if (widget && holder->get_first_child() == widget) return;
        while (Gtk::Widget* child = holder->get_first_child()) holder->remove(*child);
        if (widget) {
            // The widget may still sit in the holder it was last bound to, and a GTK widget can
            // have only one parent. The page's own reference keeps it alive between the two.
            if (auto* parent = dynamic_cast<Gtk::Box*>(widget->get_parent())) parent->remove(*widget);
            holder->append(*widget);
        }
    });

    page->list = Gtk::make_managed<Gtk::ListView>();
    page->list->set_factory(factory);
    page->list->set_model(Gtk::NoSelection::create(page->keys));
    page->list->add_css_class("quarn-tabs-list");
    page->list->set_margin(kPadding);
    page->list->set_single_click_activate(false);

    // The free area takes a dropped tab without a target: it goes to the end.
    page->dropTarget = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    // A value of another type or a null string refuses the drop. The trailing false runs this
    // handler before the default one, so its answer decides.
    page->dropTarget->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) {
            if (!G_VALUE_HOLDS_STRING(value.gobj())) return false;
            const char* text = g_value_get_string(value.gobj());
            if (!text) return false;
            return TabsPanelContent::dropOnFreeArea(state_, {std::string(text)});
        },
        false);
    page->list->add_controller(page->dropTarget);

    page->scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without horizontal scrolling the rows are held to the panel's width, and long titles are
    // shortened instead.
    page->scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    page->scroller->set_hexpand(true);
    page->scroller->set_vexpand(true);
    page->scroller->set_child(*page->list);
    add(*page->scroller);
    pages_.emplace(workspaceID, std::move(made));
    return *page;
}

// Taking the page out of the map first keeps the object alive through the steps below, while
// lookups no longer find it. An unknown id does nothing. If the page was on screen, shown_ goes
// null and the rest of update sets it again.
void TabsPanel::dropPage(const Uuid& workspaceID) {
    auto found = pages_.find(workspaceID);
    if (found == pages_.end()) return;
    std::unique_ptr<Page> page = std::move(found->second);
    pages_.erase(found);
    if (shown_ == page.get()) shown_ = nullptr;
    // The list goes first, so no row is bound against the page once it is gone.
    remove(*page->scroller);
    for (auto& [key, kept] : page->widgets) kept.widget->unreference();
}

// Reuses the kept widget while its row is unchanged, and so keeps its state across scrolling and
// moves. A row with the same key but other content gets a new widget. isNew matters only when one
// is built.
Gtk::Widget* TabsPanel::widgetFor(Page& page, const TabsPanelContent::Row& row, bool isNew) {
    const std::string key = row.key();
    if (auto kept = page.widgets.find(key); kept != page.widgets.end()) {
        if (kept->second.row.sameAs(row)) return kept->second.widget;
        evict(page, key);
    }
    Gtk::Widget* widget = makeRow(page, row, isNew);
    if (!widget) return nullptr;
    // This reference keeps the widget alive while it is in no holder; without it, removing the
    // widget from its box would destroy it.
    widget->reference();
    page.widgets.emplace(key, Kept{widget, row});
    return widget;
}

void TabsPanel::evict(Page& page, const std::string& key) {
    auto kept = page.widgets.find(key);
    if (kept == page.widgets.end()) return;
    Gtk::Widget* widget = kept->second.widget;
    // The entry goes first, so the map never points at a released widget; the reference goes last,
    // because removal from the parent may drop the only other one.
    page.widgets.erase(kept);
    if (auto* parent = dynamic_cast<Gtk::Box*>(widget->get_parent())) parent->remove(*widget);
    widget->unreference();
}

void TabsPanel::watchTabs() {
    // The old connections are cut first; otherwise a tab that stays open would gain another three
    // with every change of the tab list.
    for (auto& watch : tabWatches_) watch.disconnect();
    tabWatches_.clear();
    auto schedule = [this](const auto&) { scheduleUpdate(); };
    for (const auto& tab : state_.tabs()) {
        tabWatches_.push_back(tab->isPinned.signalChanged().connect(schedule));
        tabWatches_.push_back(tab->groupID.signalChanged().connect(schedule));
        tabWatches_.push_back(tab->workspaceID.signalChanged().connect(schedule));
    }
}

void TabsPanel::scheduleUpdate() {
    // A pending update also covers later changes: three tabs closed in one go send several signals
    // but cause one update, which reads the state as it then is.
    if (pendingUpdate_.connected()) return;
    // High idle priority comes ahead of GTK's layout and drawing, so the next frame already shows
    // the new rows.
    pendingUpdate_ = Glib::signal_idle().connect(
        [this] {
            update();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void TabsPanel::scheduleBuilding() {
    if (pendingBuild_.connected()) return;
    // Nothing is scheduled when no tabs have changed and every workspace has its page, so an
    // ordinary update costs no idle turn.
    if (!tabsChanged_ && std::ranges::all_of(state_.workspaces(), [&](const Workspace& workspace) {
            return pages_.contains(workspace.id);
        }))
        return;
    // One list per idle turn, behind drawing and input.
    pendingBuild_ = Glib::signal_idle().connect(
        [this] {
            // Runs in the first turn only, as the mark is cleared before the work; a change
            // arriving later sets it again.
            if (tabsChanged_) {
                tabsChanged_ = false;
                forgetClosedTabs();
            }
            for (const auto& workspace : state_.workspaces()) {
                if (pages_.contains(workspace.id)) continue;
                Page& page = makePage(workspace.id);
                splice(page, TabsPanelContent::of(state_, workspace.id), false);
                // True asks for another turn. With four workspaces and only the active page built,
                // three turns each build one page, and the fourth finds none left and ends the
                // handler.
                return true;
            }
            return false;
        },
        Glib::PRIORITY_DEFAULT_IDLE);
}

void TabsPanel::update() {
    // Clears the pending connection even while its own handler runs, so a change made during this
    // update can schedule the next one.
    pendingUpdate_.disconnect();
    const Uuid active = state_.activeWorkspaceID();
    // The ids are collected first because dropPage erases from pages_, which would upset the loop
    // over it. The active workspace's page is never dropped.
    std::vector<Uuid> gone;
    for (const auto& [id, page] : pages_)
        if (id != active && std::ranges::find(state_.workspaces(), id, &Workspace::id) == state_.workspaces().end())
            gone.push_back(id);
    for (const auto& id : gone) dropPage(id);

    auto found = pages_.find(active);
    Page& page = found != pages_.end() ? *found->second : makePage(active);
    // New rows enter animated only in the list on screen, not in one coming into view.
    splice(page, TabsPanelContent::of(state_, active), shown_ == &page);
    // The page was filled just above, so it comes into view complete.
    if (shown_ != &page) {
        set_visible_child(*page.scroller);
        shown_ = &page;
    }
    scheduleBuilding();
}

// update refreshes only the active page, so hidden pages would keep closed tabs alive through the
// shared pointers in their rows and TabRows. Removing those rows lets the tabs go; the page on
// screen is left to update.
void TabsPanel::forgetClosedTabs() {
    std::unordered_set<const BrowserTab*> open;
    for (const auto& tab : state_.tabs()) open.insert(tab.get());
    // Rows without a tab, such as labels and headers, count as not closed and stay. The pointers
    // are only compared, never followed.
    auto closed = [&](const TabsPanelContent::Row& row) { return row.tab && !open.contains(row.tab.get()); };
    for (auto& [id, page] : pages_) {
        if (page.get() == shown_ || std::ranges::none_of(page->content.rows, closed)) continue;
        TabsPanelContent next;
        std::ranges::copy_if(page->content.rows, std::back_inserter(next.rows),
                             [&](const auto& row) { return !closed(row); });
        splice(*page, std::move(next), false);
    }
}

// Turns the page's content into next with the fewest disturbances to its widgets. The order is
// strict: the steps and old keys are taken from the old content, then the content and index are
// replaced, stale widgets dropped, and the model changed last, because changing it makes the list
// view bind rows from the new index.
void TabsPanel::splice(Page& page, TabsPanelContent next, bool animate) {
    // Rows marked earlier but never bound lose their mark, so they do not animate when scrolled to
    // much later.
    page.entering.clear();
    const auto steps = TabsPanelContent::splices(page.content.rows, next.rows);
    std::unordered_set<std::string> before;
    if (animate && !steps.empty())
        for (const auto& row : page.content.rows) before.insert(row.key());
    page.content = std::move(next);
    // The index points into page.content.rows, so it must be rebuilt whenever that vector is
    // replaced.
    page.rowsByKey.clear();
    for (const auto& row : page.content.rows) page.rowsByKey.emplace(row.key(), &row);
    // A row that left the list, or changed, loses its widget; rows that moved keep theirs.
    std::vector<std::string> stale;
    // The keys are copied out first, because evict erases from the map this loop walks.
    for (const auto& [key, kept] : page.widgets) {
        auto now = page.rowsByKey.find(key);
        if (now == page.rowsByKey.end() || !kept.row.sameAs(*now->second)) stale.push_back(key);
    }
    for (const auto& key : stale) evict(page, key);

    for (const auto& step : steps) {
        std::vector<Glib::ustring> added;
        added.reserve(step.added);
        // Positions count in the new content: a step with position 1, removed 0 and added 2
        // inserts the keys of new rows 1 and 2 before the model's item 1. The steps must therefore
        // be applied in the order given.
        for (size_t i = step.position; i < step.position + step.added; ++i) {
            std::string key = page.content.rows[i].key();
            // Rows whose key was not there before enter; rows replaced or moved do not.
            if (animate && !before.contains(key)) page.entering.insert(key);
            added.emplace_back(std::move(key));
        }
        // The list view can bind the added rows during this call, so their entering marks are set
        // before it.
        page.keys->splice(static_cast<guint>(step.position), static_cast<guint>(step.removed), added);
    }
}

// Builds a floating widget that widgetFor then references and keeps. A group header needs
// row.group to be set, since it is dereferenced.
Gtk::Widget* TabsPanel::makeRow(Page& page, const TabsPanelContent::Row& row, bool isNew) {
    using Kind = TabsPanelContent::Row::Kind;
    Gtk::Widget* widget = nullptr;
    switch (row.kind) {
    case Kind::favorites: {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kSpacing);
        box->append(*sectionLabel(tr("Favorites"), 4));
        box->append(*Gtk::make_managed<FlowFavorites>(row.favorites, state_));
        widget = box;
        break;
    }
    case Kind::pinnedLabel: widget = sectionLabel(tr("Pinned"), 6); break;
    case Kind::groupHeader: widget = Gtk::make_managed<GroupSection>(*row.group, row.groupTabCount, state_); break;
    case Kind::tab: widget = Gtk::make_managed<TabRow>(row.tab, state_, row.inGroup); break;
    case Kind::tabsLabel: widget = sectionLabel(tr("Tabs"), 6); break;
    case Kind::newTab: {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        line->set_margin_start(8);
        line->set_margin_end(8);
        line->set_margin_top(6);
        line->set_margin_bottom(6);
        auto* plus = Gtk::make_managed<VeruSymbolView>("plus", 12.5);
        plus->setColor(Veru::secondary);
        line->append(*plus);
        line->append(VeruText::label(tr("New Tab"), {.size = 12.5}, VeruText::Style::secondary));
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("flat");
        button->add_css_class("quarn-new-tab-row");
        // newTabButton finds the button by this name, so the two strings must stay the same.
        button->set_name("new-tab-row");
        button->set_child(*Gtk::make_managed<HoverRow>(false, 6, *line));
        button->signal_clicked().connect([this] { TabsPanelContent::newTab(state_); });
        widget = button;
        break;
    }
    }
    // A kind with no case above gives null, which widgetFor passes on without keeping anything.
    if (!widget || !isNew) return widget;
    // A row that is new comes in with the spring timing.
    auto* slot = Gtk::make_managed<TransitionSlot>();
    VeruTransition transition = VeruTransition::opacity();
    transition.offsetY = -4;
    // The animation is asked of the page's list, as the new slot is not yet in the widget tree.
    // The slot becomes the kept widget; findIn still reaches the row inside it.
    slot->setChild(widget, transition, VeruEnvironment::animation(*page.list, MotionToken::spring));
    return slot;
}

// Searches only the page on screen, so a tab of another workspace, or one scrolled out of the
// bound rows, gives null.
TabRow* TabsPanel::row(const Uuid& tabID) const {
    return findIn<TabRow>(*shown_->list, [&](TabRow& row) { return row.tab()->id == tabID; });
}

GroupSection* TabsPanel::section(const Uuid& groupID) const {
    return findIn<GroupSection>(*shown_->list,
                                [&](GroupSection& section) { return section.group().id == groupID; });
}

// A list with no favorites row bound gives null; otherwise the first one found is returned.
FlowFavorites* TabsPanel::favorites() const {
    return findIn<FlowFavorites>(*shown_->list, [](FlowFavorites&) { return true; });
}

// The name sets it apart from the other buttons in the list, such as the close button in a TabRow.
Gtk::Button* TabsPanel::newTabButton() const {
    return findIn<Gtk::Button>(*shown_->list,
                               [](Gtk::Button& button) { return button.get_name() == "new-tab-row"; });
}

}  // namespace quarn
