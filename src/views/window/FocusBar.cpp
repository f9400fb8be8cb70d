/*
 * Keeps a progress trail and a pill in step with the selected tab and the settings. Window signals
 * lead to followSelectedTab, which moves the per-tab connections when the tab differs and then
 * calls refresh. That rebuilds content_, the one source both layers are filled from. setShown sets
 * whether they are visible, and the pill's texts wait until then.
 */
#include "views/window/FocusBar.hpp"

#include "app/AppEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/FocusPill.hpp"
#include "views/window/FocusTrail.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/CommandID.hpp"

#include <giomm/menu.h>
#include <gtkmm/object.h>

namespace quarn {

namespace {

// The same name is used to add an action, to refer to it from the menu and to look it up, so it is
// made in one place.
std::string actionName(CommandID command) { return std::string(rawValue(command)); }

}  // namespace

FocusBar::FocusBar(BrowserWindowState& state, AppEnvironment& environment)
    : state_(state), environment_(environment) {
    trail_ = Gtk::make_managed<FocusTrail>(FocusBarContent::trailThickness);
    pill_ = Gtk::make_managed<FocusPill>([this] { FocusBarContent::exit(state_); });
    pill_->set_margin_bottom(pillBottomPadding);

    // The pill's context menu: open location, Orbit and the reader, the last
    // one only while the window can toggle it.
    menuActions_ = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    for (const CommandMenuEntry& entry : FocusBarContent::pillMenu(state_)) {
        const CommandID command = entry.command;
        // The action goes into the group under its bare name, while the menu item adds the
        // "focus." prefix under which the group is inserted on the pill. The two prefixes must
        // agree, or the item finds no action.
        menuActions_->add_action(actionName(command), [this, command] { state_.performCommand(command); });
        menu->append(entry.title, "focus." + actionName(command));
    }
    pill_->insert_action_group("focus", menuActions_);
    // The callback reads pillMenu again and updates which actions are enabled. The menu's titles
    // and order stay as they were built above.
    pill_->setContextMenu(menu, [this] {
        for (const CommandMenuEntry& entry : FocusBarContent::pillMenu(state_)) {
            auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(menuActions_->lookup_action(actionName(entry.command)));
            if (action) action->set_enabled(entry.enabled);
        }
    });

    windowConnections_.push_back(state_.selectedTabID.signalChanged().connect([this](const auto&) { followSelectedTab(); }));
    windowConnections_.push_back(state_.tabs.signalChanged().connect([this](const auto&) { followSelectedTab(); }));
    windowConnections_.push_back(environment_.signalSettingsChanged().connect([this](const auto&) { refresh(); }));
    // Fills content_ first, so a later setShown(true) has something to show; both layers then
    // start hidden.
    followSelectedTab();
    setShown(false);
}

FocusBar::~FocusBar() {
    for (auto& connection : windowConnections_) connection.disconnect();
    for (auto& connection : tabConnections_) connection.disconnect();
}

void FocusBar::setShown(bool shown) {
    shown_ = shown;
    // refresh skips the pill's texts while hidden, so they are brought up to date before the pill
    // appears. The trail's progress needs no such step, as refresh keeps it current.
    if (shown) updatePill();
    pill_->set_visible(shown);
    trail_->set_visible(shown && content_.showsTrail);
}

void FocusBar::followSelectedTab() {
    auto tab = state_.selectedTab();
    // The same tab keeps its connections. The null test matters when the followed tab has been
    // destroyed: lock() gives null, which equals a missing selection, yet the old connections
    // still have to go.
    if (tab != followed_.lock() || !tab) {
        for (auto& connection : tabConnections_) connection.disconnect();
        tabConnections_.clear();
        // followed_ is a weak pointer, so the bar does not keep a closed tab alive.
        followed_ = tab;
        if (tab) {
            auto changed = [this](const auto&) { refresh(); };
            tabConnections_.push_back(tab->title.signalChanged().connect(changed));
            tabConnections_.push_back(tab->url.signalChanged().connect(changed));
            tabConnections_.push_back(tab->readingProgress.signalChanged().connect(changed));
            tabConnections_.push_back(tab->isLongPage.signalChanged().connect(changed));
            tabConnections_.push_back(tab->readerArticle.signalChanged().connect(changed));
        }
    }
    refresh();
}

void FocusBar::refresh() {
    // Replaced before anything else, since the lines below and updatePill read from it.
    content_ = FocusBarContent::make(state_, environment_.settings());
    if (shown_) updatePill();
    if (content_.showsTrail) trail_->setProgress(content_.trailProgress);
    trail_->set_visible(shown_ && content_.showsTrail);
}

// The pill's texts (a localized percentage among them) are set while it shows:
// a window that never enters focus mode formats none of them.
void FocusBar::updatePill() { pill_->update(content_.pillTitle, content_.pillProgress, std::nullopt); }

}  // namespace quarn
