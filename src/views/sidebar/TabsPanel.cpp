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

#include <glibmm/main.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringobject.h>

namespace quarn {

namespace {

constexpr int kSpacing = 3;
constexpr int kPadding = 10;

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

TabsPanel::TabsPanel(BrowserWindowState& state)
    : Glib::ObjectBase("QuarnTabsPanel"), state_(state), keys_(Gtk::StringList::create({})) {
    installViewStyle("TabsPanel",
                     "listview.quarn-tabs-list, listview.quarn-tabs-list > row { background: none; padding: 0; "
                     "border: none; box-shadow: none; color: inherit; }\n"
                     "button.quarn-new-tab-row { padding: 0; min-height: 0; background: none; }\n");
    add_css_class("quarn-tabs-panel");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_hexpand(true);
    set_vexpand(true);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        holder->set_margin_bottom(kSpacing);
        item->set_child(*holder);
        item->set_activatable(false);
        item->set_selectable(false);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* holder = dynamic_cast<Gtk::Box*>(item->get_child());
        auto key = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (!holder || !key) return;
        while (Gtk::Widget* child = holder->get_first_child()) holder->remove(*child);
        auto found = rowsByKey_.find(key->get_string().raw());
        if (found == rowsByKey_.end()) return;
        const bool isNew = entering_.erase(found->first) > 0;
        if (Gtk::Widget* widget = widgetFor(*found->second, isNew)) {
            if (auto* parent = dynamic_cast<Gtk::Box*>(widget->get_parent())) parent->remove(*widget);
            holder->append(*widget);
        }
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* holder = dynamic_cast<Gtk::Box*>(item->get_child()))
            while (Gtk::Widget* child = holder->get_first_child()) holder->remove(*child);
    });
    list_.set_factory(factory);
    list_.set_model(Gtk::NoSelection::create(keys_));
    list_.add_css_class("quarn-tabs-list");
    list_.set_margin(kPadding);
    list_.set_single_click_activate(false);
    set_child(list_);

    // The free area takes a dropped tab without a target: it goes to the end.
    dropTarget_ = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    dropTarget_->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) {
            if (!G_VALUE_HOLDS_STRING(value.gobj())) return false;
            const char* text = g_value_get_string(value.gobj());
            if (!text) return false;
            return TabsPanelContent::dropOnFreeArea(state_, {std::string(text)});
        },
        false);
    list_.add_controller(dropTarget_);

    auto schedule = [this](const auto&) { scheduleUpdate(); };
    state_.tabs.signalChanged().connect(sigc::track_obj(
        [this](const auto&) {
            watchTabs();
            scheduleUpdate();
        },
        *this));
    state_.groups.signalChanged().connect(sigc::track_obj(schedule, *this));
    state_.workspaces.signalChanged().connect(sigc::track_obj(schedule, *this));
    state_.activeWorkspaceID.signalChanged().connect(sigc::track_obj(schedule, *this));
    watchTabs();
    update();
    // The first rows are in place from the start.
    entering_.clear();
}

TabsPanel::~TabsPanel() {
    pendingUpdate_.disconnect();
    for (auto& watch : tabWatches_) watch.disconnect();
    for (auto& [key, kept] : widgets_) kept.widget->unreference();
}

Gtk::Widget* TabsPanel::widgetFor(const TabsPanelContent::Row& row, bool isNew) {
    const std::string key = row.key();
    if (auto kept = widgets_.find(key); kept != widgets_.end()) {
        if (kept->second.row.sameAs(row)) return kept->second.widget;
        evict(key);
    }
    Gtk::Widget* widget = makeRow(row, isNew);
    if (!widget) return nullptr;
    widget->reference();
    widgets_.emplace(key, Kept{widget, row});
    return widget;
}

void TabsPanel::evict(const std::string& key) {
    auto kept = widgets_.find(key);
    if (kept == widgets_.end()) return;
    Gtk::Widget* widget = kept->second.widget;
    widgets_.erase(kept);
    if (auto* parent = dynamic_cast<Gtk::Box*>(widget->get_parent())) parent->remove(*widget);
    widget->unreference();
}

void TabsPanel::watchTabs() {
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
    if (pendingUpdate_.connected()) return;
    pendingUpdate_ = Glib::signal_idle().connect(
        [this] {
            update();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void TabsPanel::update() {
    pendingUpdate_.disconnect();
    entering_.clear();
    TabsPanelContent next = TabsPanelContent::of(state_);
    const auto splice = TabsPanelContent::splice(content_.rows, next.rows);
    if (!splice.empty()) {
        // A row whose tab left the window, or that changed, loses its widget;
        // rows that moved or are hidden by another workspace keep theirs.
        std::unordered_map<std::string, const TabsPanelContent::Row*> after;
        for (size_t i = splice.position; i < splice.position + splice.added; ++i)
            after.emplace(next.rows[i].key(), &next.rows[i]);
        for (size_t i = splice.position; i < splice.position + splice.removed; ++i) {
            const auto& old = content_.rows[i];
            const std::string key = old.key();
            auto now = after.find(key);
            const bool hiddenTab = now == after.end() && old.tab && state_.findTab(old.tab->id) == old.tab;
            if (hiddenTab) continue;
            if (now == after.end() || !old.sameAs(*now->second)) evict(key);
        }
    }
    content_ = std::move(next);
    rowsByKey_.clear();
    for (const auto& row : content_.rows) rowsByKey_.emplace(row.key(), &row);
    if (splice.empty()) return;

    std::vector<Glib::ustring> added;
    added.reserve(splice.added);
    std::set<std::string> before;
    for (size_t i = 0; i < splice.added; ++i) {
        const std::string key = content_.rows[splice.position + i].key();
        added.emplace_back(key);
    }
    // Rows whose key was not there before enter; rows replaced in place do not.
    for (size_t i = splice.position; i < splice.position + splice.removed; ++i)
        before.insert(keys_->get_string(static_cast<guint>(i)).raw());
    for (const auto& key : added)
        if (!before.contains(key.raw())) entering_.insert(key.raw());
    keys_->splice(static_cast<guint>(splice.position), static_cast<guint>(splice.removed), added);
}

Gtk::Widget* TabsPanel::makeRow(const TabsPanelContent::Row& row, bool isNew) {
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
        button->set_name("new-tab-row");
        button->set_child(*Gtk::make_managed<HoverRow>(false, 6, *line));
        button->signal_clicked().connect([this] { TabsPanelContent::newTab(state_); });
        widget = button;
        break;
    }
    }
    if (!widget || !isNew) return widget;
    // A row that is new comes in with the spring timing.
    auto* slot = Gtk::make_managed<TransitionSlot>();
    VeruTransition transition = VeruTransition::opacity();
    transition.offsetY = -4;
    slot->setChild(widget, transition, VeruEnvironment::animation(list_, MotionToken::spring));
    return slot;
}

TabRow* TabsPanel::row(const Uuid& tabID) const {
    return findIn<TabRow>(const_cast<Gtk::ListView&>(list_), [&](TabRow& row) { return row.tab()->id == tabID; });
}

GroupSection* TabsPanel::section(const Uuid& groupID) const {
    return findIn<GroupSection>(const_cast<Gtk::ListView&>(list_),
                                [&](GroupSection& section) { return section.group().id == groupID; });
}

FlowFavorites* TabsPanel::favorites() const {
    return findIn<FlowFavorites>(const_cast<Gtk::ListView&>(list_), [](FlowFavorites&) { return true; });
}

Gtk::Button* TabsPanel::newTabButton() const {
    return findIn<Gtk::Button>(const_cast<Gtk::ListView&>(list_),
                               [](Gtk::Button& button) { return button.get_name() == "new-tab-row"; });
}

}  // namespace quarn
