#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "app/ProfileContext.hpp"
#include "base/Url.hpp"
#include "design/components/Favicon.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruIconButton.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/sidebar/FlowFavorites.hpp"
#include "views/sidebar/GroupSection.hpp"
#include "views/sidebar/SidebarPanelFactory.hpp"
#include "views/sidebar/SidebarView.hpp"
#include "views/sidebar/TabRow.hpp"
#include "views/sidebar/TabsPanel.hpp"
#include "views/sidebar/WorkspaceSwitcher.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/TabChip.hpp"
#include "views/window/TabStripView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// Real browser windows over fake tabs; the sidebar is driven through the
// handlers of its widgets.
class SidebarGui : public ::testing::Test {
protected:
    // The environment is constructed with the host, so the host can only be given the environment
    // afterwards, here in the body. This must come before the first window is opened, as the
    // environment was handed this host for its windows.
    SidebarGui() {
        host->connect(env, windowEnvironment);
        window = open(false);
        state = window->state();
    }
    // Closes the windows a test opened itself as well as the fixture's own. The body runs before
    // any member is destroyed, so work left behind by the closing windows still finds the
    // environment and the fakes alive. The terminating flag is set first, so that the windows
    // close with it already in force.
    ~SidebarGui() override {
        env.isTerminating = true;
        for (const auto& open : env.windows()) open->close();
        EXPECT_TRUE(test::runPendingWork());
    }

    std::shared_ptr<BrowserWindowController> open(bool isPrivate) {
        return std::dynamic_pointer_cast<BrowserWindowController>(
            env.openWindow(std::nullopt, isPrivate, std::nullopt, std::nullopt));
    }
    static SidebarView& sidebarOf(BrowserWindowController& controller) { return controller.rootView()->sidebar(); }
    SidebarView& sidebar() { return sidebarOf(*window); }
    // Works only while the tabs panel is the one on show. Panel views are made anew on each
    // switch, so don't keep the reference across one.
    TabsPanel& panel() {
        auto* tabs = dynamic_cast<TabsPanel*>(sidebar().panelView());
        EXPECT_NE(tabs, nullptr);
        return *tabs;
    }
    // Lets the panel take in the window's change and lays the rows out.
    TabsPanel& settledPanel() {
        // The order matters: pending work first brings the state's change into the panel, then a
        // frame lays out the result. Waiting for the frame alone could measure or return rows of
        // the old list.
        EXPECT_TRUE(test::runPendingWork());
        EXPECT_TRUE(test::waitForFrame(panel()));
        return panel();
    }
    // Settles the panel on each call, so a lookup also runs the main loop and draws a frame. Use
    // it where a test may let time pass; a reference kept from before shows whether the same
    // widget survived.
    TabRow& rowOf(const std::shared_ptr<BrowserTab>& tab) {
        TabRow* row = settledPanel().row(tab->id);
        EXPECT_NE(row, nullptr) << tab->displayTitle();
        return *row;
    }

    std::shared_ptr<BrowserTab> addTab(const std::string& host) {
        return state->openTab(Url::parse("https://" + host + "/"), false, nullptr, nullptr);
    }
    // The hosts of the window's addressed tabs in order (the first blank tab left out).
    std::string order() const {
        // Follows the window's own tab list, not the rows on screen, so pinned, grouped and
        // collapsed tabs appear at their place in that list. Hosts a and b give "a b": the
        // separator is added only once something is in the string.
        std::string out;
        for (const auto& tab : state->tabs())
            if (tab->url()) out += (out.empty() ? "" : " ") + tab->url()->host();
        return out;
    }

    // Emits a drop of `text` as GTK does when a drag ends over the target.
    static bool drop(const Glib::RefPtr<Gtk::DropTarget>& target, const std::string& text) {
        // The value holds its own copy of the text and must be unset after the signal. The
        // handler's answer lands in `accepted`, which starts as FALSE so that an unanswered drop
        // counts as refused. A true result says that the target took the text, not that a tab
        // moved.
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, text.c_str());
        gboolean accepted = FALSE;
        g_signal_emit_by_name(target->gobj(), "drop", &value, 1.0, 1.0, &accepted);
        g_value_unset(&value);
        return accepted;
    }
    // What a drag from the source carries.
    static std::string payloadOf(const Glib::RefPtr<Gtk::DragSource>& source) {
        // The "prepare" signal hands over a reference to the provider, hence the unref at the end.
        // No provider, or one that can't supply a string, gives an empty result, which a
        // comparison with a tab id then catches.
        GdkContentProvider* provider = nullptr;
        g_signal_emit_by_name(source->gobj(), "prepare", 2.0, 2.0, &provider);
        if (!provider) return {};
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        std::string text;
        if (gdk_content_provider_get_value(provider, &value, nullptr)) text = g_value_get_string(&value);
        g_value_unset(&value);
        g_object_unref(provider);
        return text;
    }
    // Emits the signal that an entry sends on Return, so the commit handler runs without keyboard
    // focus or a key event.
    static void pressReturn(Gtk::Entry& field) { g_signal_emit_by_name(field.gobj(), "activate"); }
    // A button's click as GTK reports it.
    static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
    // Goes through the action group as a menu item would. An action that is disabled ignores the
    // call, and one with a parameter needs a variant of its exact type, such as an int for "color"
    // and a string for "icon".
    static void activate(const Glib::RefPtr<Gio::SimpleActionGroup>& actions, const std::string& name,
                         const Glib::VariantBase& parameter = {}) {
        actions->activate_action(name, parameter);
    }

    // Declaration order is construction order and must stay as it is: the stores take the clock of
    // the fake tabs, the environment takes the folder's path, the clock, the stores and the host,
    // and the window environment takes the environment. Destruction runs backwards, so the window
    // and its state are let go before what they were built on.
    test::ScratchFolder root;
    test::FakeTabPlatform tabs;
    test::FakeWebsiteDataStores dataStores{tabs.clock};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    AppEnvironment env{root.path(), std::make_shared<InMemorySecretStore>(),
                       AppEnvironment::Platform{tabs.clock, dataStores, nullptr,
                                                std::make_shared<test::FakeDownloadPrompts>(),
                                                std::make_shared<test::FakeFileLauncher>(), nullptr, host}};
    AppWindowEnvironment windowEnvironment{env, tabs};
    std::shared_ptr<BrowserWindowController> window;
    std::shared_ptr<BrowserWindowState> state;
};

// A stand-in panel view that counts how often it is made.
struct PanelStandIn {
    explicit PanelStandIn(SidebarPanel panel) : panel(panel), previous(SidebarPanelFactory::maker(panel)) {
        SidebarPanelFactory::setMaker(panel, [this](BrowserWindowState&, AppEnvironment&) -> Gtk::Widget* {
            ++made;
            // A managed widget belongs to the container it is put in. `last` is therefore a plain
            // pointer for comparing identity and must not be used to reach a view that has since
            // been replaced.
            last = Gtk::make_managed<Gtk::Label>("stand-in");
            return last;
        });
    }
    ~PanelStandIn() { SidebarPanelFactory::setMaker(panel, previous); }
    SidebarPanel panel;
    SidebarPanelFactory::Maker previous;
    int made = 0;
    Gtk::Widget* last = nullptr;
};

// Checks that a panel switch is written to the state only when it changes something, that buttons
// and commands end in the same place, and that a view is not reused after leaving its panel.
TEST_F(SidebarGui, PanelButtonsWriteOnlyAChangeAndPanelsStartAfresh) {
    // Only panels with a view are offered.
    EXPECT_TRUE(sidebar().panelButton(SidebarPanel::tabs).get_sensitive());
    for (auto panel : {SidebarPanel::bookmarks, SidebarPanel::history, SidebarPanel::readingList,
                       SidebarPanel::devices, SidebarPanel::notes, SidebarPanel::sessions})
        EXPECT_TRUE(sidebar().panelButton(panel).get_sensitive()) << rawValue(panel);
    EXPECT_TRUE(sidebar().panelButton(SidebarPanel::tabs).isActive());
    ASSERT_NE(dynamic_cast<TabsPanel*>(sidebar().panelView()), nullptr);

    // The current panel's button writes nothing.
    int writes = 0;
    state->sidebarPanel.signalChanged().connect([&](SidebarPanel) { ++writes; });
    Gtk::Widget* shown = sidebar().panelView();
    click(sidebar().panelButton(SidebarPanel::tabs));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(sidebar().panelView(), shown);

    // Opening History by its command highlights its button; coming back to a
    // panel makes its view anew.
    PanelStandIn history(SidebarPanel::history);
    state->showSidebarPanel(SidebarPanel::history);
    EXPECT_TRUE(sidebar().panelButton(SidebarPanel::history).isActive());
    EXPECT_FALSE(sidebar().panelButton(SidebarPanel::tabs).isActive());
    EXPECT_EQ(sidebar().panelView(), history.last);
    EXPECT_EQ(history.made, 1);

    click(sidebar().panelButton(SidebarPanel::tabs));
    EXPECT_EQ(state->sidebarPanel(), SidebarPanel::tabs);
    auto* tabsAgain = sidebar().panelView();
    EXPECT_NE(dynamic_cast<TabsPanel*>(tabsAgain), nullptr);
    click(sidebar().panelButton(SidebarPanel::history));
    // A second build on the second visit shows that the first view was not kept.
    EXPECT_EQ(history.made, 2);
    EXPECT_EQ(sidebar().panelView(), history.last);
    // The three writes are the command to History, the click back to Tabs and the click on History
    // again. The very first click, on the panel already shown, adds none.
    EXPECT_EQ(writes, 3);
}

TEST_F(SidebarGui, PanelsRiseSixPointsUnlessMotionIsReduced) {
    // Reduced motion takes away the movement but not the fade: the offset goes from 6 to 0 while
    // `fades` holds in both cases.
    EXPECT_EQ(SidebarView::panelTransition(MotionPolicy{}).offsetY, 6);
    EXPECT_TRUE(SidebarView::panelTransition(MotionPolicy{}).fades);
    EXPECT_EQ(SidebarView::panelTransition(MotionPolicy{.reduceMotion = true}).offsetY, 0);
    EXPECT_TRUE(SidebarView::panelTransition(MotionPolicy{.reduceMotion = true}).fades);

    // A panel change by command leaves the old view on its way out.
    ASSERT_TRUE(test::waitForFrame(sidebar()));
    PanelStandIn history(SidebarPanel::history);
    // Has to be read before the switch, since panelView() returns the new view right after it.
    Gtk::Widget* before = sidebar().panelView();
    state->showSidebarPanel(SidebarPanel::history);
    // Asked without letting the main loop run in between, so the transition has had no time to
    // finish and drop the old view.
    EXPECT_TRUE(sidebar().content().isLeaving(*before));
}

TEST_F(SidebarGui, TheSidebarSlidesOutAndBackIn) {
    BrowserRootView& root = *window->rootView();
    ASSERT_TRUE(test::waitForFrame(sidebar()));
    ASSERT_TRUE(root.sidebarShown());
    // The tab strip lies in the main column, so its width tells how much room the sidebar leaves.
    const int shownWidth = root.tabStrip().get_width();

    // Hidden: it slides out over frames, the main column widening with it, and then takes no room.
    state->sidebarVisible = false;
    // The shown flag flips as soon as the state is written; only the widths follow over the coming
    // frames.
    EXPECT_FALSE(root.sidebarShown());
    std::vector<int> widths;
    // The limit of 600 frames ends the loop if the slide never does, so the test fails on its
    // checks and doesn't hang.
    while (root.sidebarMoving() && widths.size() < 600) {
        // Once the sidebar is unmapped it draws no more frames, and waiting on it would time out.
        // The wait then moves to the tab strip, which stays on screen.
        ASSERT_TRUE(test::waitForFrame(sidebar().get_mapped() ? static_cast<Gtk::Widget&>(sidebar()) : root.tabStrip()));
        widths.push_back(root.tabStrip().get_width());
    }
    // One more frame after the movement has ended, so that the width measured is that of the final
    // layout.
    ASSERT_TRUE(test::waitForFrame(root.tabStrip()));
    const int hiddenWidth = root.tabStrip().get_width();
    EXPECT_GT(hiddenWidth, shownWidth + 100);
    // The margin of 10 keeps the two end positions from passing as steps between. With a strip of,
    // say, 700 shown and 940 hidden, some frame must have had a width from 711 to 929; a sidebar
    // that jumps fails here.
    EXPECT_TRUE(std::any_of(widths.begin(), widths.end(),
                            [&](int w) { return w > shownWidth + 10 && w < hiddenWidth - 10; }))
        << "a width between the two was drawn";
    EXPECT_FALSE(sidebar().get_mapped());

    // Shown again: it slides back in to where it was.
    state->sidebarVisible = true;
    EXPECT_TRUE(root.sidebarShown());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !root.sidebarMoving(); }));
    ASSERT_TRUE(test::waitForFrame(root.tabStrip()));
    EXPECT_EQ(root.tabStrip().get_width(), shownWidth);
    EXPECT_TRUE(sidebar().get_mapped());
}

TEST_F(SidebarGui, TheTopStripIsTheInsetHighAndEightInFullScreen) {
    ASSERT_TRUE(test::waitForFrame(sidebar()));
    EXPECT_EQ(sidebar().topStrip().get_height(), 46);
    state->isFullScreen = true;
    // The height is that of the last layout, so a frame has to pass after each change before it is
    // read.
    ASSERT_TRUE(test::waitForFrame(sidebar()));
    EXPECT_EQ(sidebar().topStrip().get_height(), 8);
    // A badge does not make it taller.
    env.addProfile("Work", 1);
    ASSERT_TRUE(test::waitForFrame(sidebar()));
    EXPECT_EQ(sidebar().topStrip().get_height(), 8);
}

TEST_F(SidebarGui, ASecondProfileBadgesEveryOpenWindowAndPrivateWindowsSayPrivate) {
    auto second = open(false);
    auto privateWindow = open(true);
    // Without a badge there is no label at all: badgeLabel() is null, not an empty label. Callers
    // must check it before reading the text.
    EXPECT_EQ(sidebar().badge().kind, SidebarBadge::Kind::none);
    EXPECT_EQ(sidebarOf(*second).badgeLabel(), nullptr);
    ASSERT_NE(sidebarOf(*privateWindow).badgeLabel(), nullptr);
    EXPECT_EQ(sidebarOf(*privateWindow).badgeLabel()->get_text(), "Private");

    // No main-loop work runs between adding the profile and the checks, so windows already open
    // must take the badge at once.
    env.addProfile("Work", 1);
    for (auto* shown : {&sidebar(), &sidebarOf(*second)}) {
        ASSERT_NE(shown->badgeLabel(), nullptr);
        // The badge names the profile the window belongs to, not the one just added.
        EXPECT_EQ(shown->badgeLabel()->get_text().raw(), state->profile->profile.name);
    }
    EXPECT_EQ(sidebarOf(*privateWindow).badgeLabel()->get_text(), "Private");
}

// Edits are made in the first window and mostly checked in the second, which shows that both work
// on the profile's one list of workspaces and not on copies.
TEST_F(SidebarGui, WorkspaceEditsShowInTheProfilesSecondWindow) {
    auto second = open(false);
    auto& switcher = sidebar().switcher();
    auto& otherSwitcher = sidebarOf(*second).switcher();
    // Ids are copied up front because positions change: after the move and the delete, an index
    // would name another workspace, while an id still finds the right one.
    const auto ids = [&] {
        std::vector<Uuid> out;
        for (const auto& workspace : state->workspaces()) out.push_back(workspace.id);
        return out;
    }();
    ASSERT_EQ(switcher.chips().size(), 3u);
    ASSERT_NE(switcher.newWorkspaceButton(), nullptr);

    // Menu states follow the chip's place.
    switcher.openMenu(ids[0]);
    // Reads the actions as the last openMenu() left them. That call picks the workspace the
    // actions apply to, so it has to come before any check or activation.
    auto enabled = [&](const char* name) { return switcher.actions()->lookup_action(name)->get_enabled(); };
    // The first of three chips has nothing to its left and the last nothing to its right, so one
    // move is disabled at each end.
    EXPECT_FALSE(enabled("move-left"));
    EXPECT_TRUE(enabled("move-right"));
    EXPECT_TRUE(enabled("delete"));
    switcher.openMenu(ids[2]);
    EXPECT_TRUE(enabled("move-left"));
    EXPECT_FALSE(enabled("move-right"));

    // Rename: blanks keep the name, the rest is trimmed; the other window follows.
    switcher.openMenu(ids[1]);
    activate(switcher.actions(), "rename");
    ASSERT_EQ(switcher.renaming(), ids[1]);
    EXPECT_TRUE(switcher.renamePopover().get_visible());
    const std::string oldName = state->workspaces()[1].name;
    switcher.renameField().set_text("   ");
    // Commits directly, where the second rename below commits through Return; both ways must end
    // the renaming, even when the name is kept.
    switcher.commitRename();
    EXPECT_EQ(state->workspaces()[1].name, oldName);
    EXPECT_FALSE(switcher.renaming());
    switcher.openMenu(ids[1]);
    activate(switcher.actions(), "rename");
    switcher.renameField().set_text("  Errands\t");
    pressReturn(switcher.renameField());
    // "  Errands\t" loses the spaces in front and the tab behind before it is stored.
    EXPECT_EQ(second->state()->workspaces()[1].name, "Errands");
    EXPECT_EQ(otherSwitcher.chip(ids[1])->get_tooltip_text(), "Errands");

    // Colour, icon, move and delete go through the same list.
    switcher.openMenu(ids[1]);
    activate(switcher.actions(), "color", Glib::Variant<int>::create(5));
    switcher.openMenu(ids[1]);
    activate(switcher.actions(), "icon", Glib::Variant<Glib::ustring>::create("leaf"));
    switcher.openMenu(ids[1]);
    activate(switcher.actions(), "move-left");
    // The workspace stood second, so one step left puts it first. Colour and symbol are then read
    // at index 0, which also shows that they travel with it.
    EXPECT_EQ(second->state()->workspaces()[0].id, ids[1]);
    EXPECT_EQ(second->state()->workspaces()[0].colorIndex, 5);
    EXPECT_EQ(second->state()->workspaces()[0].symbol, "leaf");
    switcher.openMenu(ids[1]);
    activate(switcher.actions(), "delete");
    EXPECT_EQ(second->state()->workspaces().size(), 2u);
    EXPECT_EQ(otherSwitcher.chips().size(), 2u);

    // The plus adds a workspace and switches to it.
    click(*switcher.newWorkspaceButton());
    EXPECT_EQ(state->workspaces().size(), 3u);
    // New workspaces go to the end of the list, so the active one must be the last.
    EXPECT_EQ(state->activeWorkspaceID(), state->workspaces().back().id);
}

TEST_F(SidebarGui, APrivateWindowShowsOnePrivateChipWithoutMenuOrPlus) {
    auto privateWindow = open(true);
    auto& switcher = sidebarOf(*privateWindow).switcher();
    ASSERT_EQ(switcher.chips().size(), 1u);
    EXPECT_EQ(switcher.chips()[0]->get_tooltip_text(), "Private");
    EXPECT_EQ(switcher.newWorkspaceButton(), nullptr);
    // Asking for the menu is allowed here and simply does nothing: neither a menu nor an action
    // group is made. Code that reads actions() has to allow for an empty one.
    switcher.openMenu(privateWindow->state()->workspaces()[0].id);
    EXPECT_EQ(switcher.menu(), nullptr);
    EXPECT_FALSE(switcher.actions());
}

TEST_F(SidebarGui, RowsTakeDropsByTheStripsRules) {
    auto a = addTab("a");
    auto b = addTab("b");
    auto c = addTab("c");
    auto d = addTab("d");
    auto p = addTab("p");
    auto g = addTab("g");
    // Pinning marks the tab but leaves it at its place in the window's list, which is why p still
    // stands between d and g below.
    state->togglePin(p);
    const TabGroup group = state->createGroup("G", g);
    state->selectTab(a);
    const std::string initial = order();  // a b c d p g

    // Looks the target row up afresh for each drop, as the previous drop may have changed the
    // list.
    auto dropOn = [&](const std::shared_ptr<BrowserTab>& target, const std::string& text) {
        return drop(rowOf(target).dropTarget(), text);
    };
    // Itself and the following row: nothing moves.
    EXPECT_TRUE(dropOn(b, b->id.toString()));
    EXPECT_EQ(order(), initial);
    // A dropped tab goes directly before its target. b already stands before c, so the drop is
    // accepted without changing the order.
    EXPECT_TRUE(dropOn(c, b->id.toString()));
    EXPECT_EQ(order(), initial);
    // The previous row: the two swap.
    EXPECT_TRUE(dropOn(a, b->id.toString()));
    EXPECT_EQ(order(), "b a c d p g");
    // Into a group, onto a pinned row.
    EXPECT_TRUE(dropOn(g, c->id.toString()));
    EXPECT_EQ(c->groupID(), group.id);
    // d already stands before p, so the order stays the same and only the pin is taken over.
    EXPECT_TRUE(dropOn(p, d->id.toString()));
    EXPECT_TRUE(d->isPinned());
    EXPECT_EQ(order(), "b a d p c g");
    // Text that is no tab id is refused; a lower-case id is a tab id.
    EXPECT_FALSE(dropOn(a, "bookmark:" + b->id.toString()));
    EXPECT_FALSE(dropOn(a, ""));
    EXPECT_EQ(order(), "b a d p c g");
    std::string lower = b->id.toString();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // d was pinned by the earlier drop, so b is pinned by landing on it. The order is now "a b d p
    // c g", from which the next drop takes a to the end.
    EXPECT_TRUE(dropOn(d, lower));
    EXPECT_TRUE(b->isPinned()) << "dropped on a pinned row";
    // The free area: to the end, keeping its pin and group.
    EXPECT_TRUE(drop(settledPanel().dropTarget(), a->id.toString()));
    EXPECT_EQ(order(), "b d p c g a");
    EXPECT_FALSE(a->isPinned());
    EXPECT_FALSE(a->groupID());

    // A tab of another window is accepted and nothing moves in either window.
    auto other = open(false);
    auto foreign = other->state()->openTab(Url::parse("https://x/"), true, nullptr, nullptr);
    // Counted after the foreign tab is opened, so that the check below notices it leaving its own
    // window.
    const size_t otherCount = other->state()->tabs().size();
    EXPECT_TRUE(dropOn(c, foreign->id.toString()));
    EXPECT_EQ(order(), "b d p c g a");
    EXPECT_EQ(other->state()->tabs().size(), otherCount);

    // The indicator follows the drag over the row.
    TabRow& row = rowOf(c);
    // The "enter" signal returns a drag action, so the emission needs a place to store it, though
    // the test doesn't look at the value.
    GdkDragAction action{};
    g_signal_emit_by_name(row.dropTarget()->gobj(), "enter", 3.0, 3.0, &action);
    EXPECT_TRUE(row.isTargeted());
    g_signal_emit_by_name(row.dropTarget()->gobj(), "leave");
    EXPECT_FALSE(row.isTargeted());
}

TEST_F(SidebarGui, TabsDragBetweenTheSidebarAndTheStrip) {
    auto a = addTab("a");
    auto b = addTab("b");
    auto c = addTab("c");
    // The strip needs its pending work done too, or chip() might not find the new tabs yet.
    ASSERT_TRUE(test::runPendingWork());
    auto& strip = window->rootView()->tabStrip();

    // From a sidebar row onto a chip.
    const std::string fromRow = payloadOf(rowOf(c).dragSource());
    // Rows and chips must carry the same thing, the bare tab id. That shared format is what lets
    // either side accept a drag from the other.
    EXPECT_EQ(fromRow, c->id.toString());
    // The strip follows the same rule as the rows: c goes before a, so "a b c" becomes "c a b".
    // The way back then puts a before c.
    EXPECT_TRUE(drop(strip.chip(a->id)->dropTarget(), fromRow));
    EXPECT_EQ(order(), "c a b");
    // And back: from a chip onto a sidebar row.
    ASSERT_TRUE(test::runPendingWork());
    const std::string fromChip = payloadOf(strip.chip(a->id)->dragSource());
    EXPECT_TRUE(drop(rowOf(c).dropTarget(), fromChip));
    EXPECT_EQ(order(), "a c b");
}

TEST_F(SidebarGui, GroupHeadersCollapseRenameUngroupAndClose) {
    auto a = addTab("a");
    auto b = addTab("b");
    auto c = addTab("c");
    const TabGroup group = state->createGroup("Reading", a);
    state->moveTabToGroup(group.id, b);
    // Selects a tab outside the group, so that the collapse below doesn't involve the selected
    // tab.
    state->selectTab(c);

    GroupSection* section = settledPanel().section(group.id);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->countLabel().get_text(), "2");
    EXPECT_EQ(section->collapseSymbol(), "chevron.down");
    EXPECT_NE(panel().row(a->id), nullptr);

    // Collapsed: only the header, still counting its tabs.
    click(section->collapseToggle());
    // Despite its name, groupOfTab() is given a group's id here and returns that group, or an
    // empty result once the group is gone.
    EXPECT_TRUE(state->groupOfTab(group.id)->isCollapsed);
    // The section is fetched again after each settling, since a change to the group may have
    // replaced its widget.
    section = settledPanel().section(group.id);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->collapseSymbol(), "chevron.right");
    EXPECT_EQ(section->countLabel().get_text(), "2");
    EXPECT_EQ(panel().row(a->id), nullptr);
    EXPECT_EQ(panel().row(b->id), nullptr);

    // Rename: blanks are kept as typed; an empty field keeps the name.
    activate(section->actions(), "rename");
    EXPECT_TRUE(section->isRenaming());
    EXPECT_FALSE(section->countLabel().get_visible());
    section->nameField().set_text("  ");
    pressReturn(section->nameField());
    // Unlike workspace names, group names are neither trimmed nor refused when blank; only a fully
    // empty field leaves the old name.
    EXPECT_EQ(state->groupOfTab(group.id)->name, "  ");
    section = settledPanel().section(group.id);
    activate(section->actions(), "rename");
    section->nameField().set_text("");
    section->commitRename();
    EXPECT_EQ(state->groupOfTab(group.id)->name, "  ");

    // Colour through the menu.
    section = settledPanel().section(group.id);
    activate(section->actions(), "color", Glib::Variant<int>::create(3));
    EXPECT_EQ(state->groupOfTab(group.id)->colorIndex, 3);

    // Ungroup keeps the tabs; Close Group closes them at once.
    section = settledPanel().section(group.id);
    activate(section->actions(), "ungroup");
    EXPECT_FALSE(state->groupOfTab(group.id));
    // Ungrouping removes the group but leaves its tabs where they stood.
    EXPECT_EQ(order(), "a b c");
    EXPECT_FALSE(a->groupID());

    // The first group no longer exists, so closing needs a new one around the same two tabs.
    const TabGroup closing = state->createGroup("Done", a);
    state->moveTabToGroup(closing.id, b);
    section = settledPanel().section(closing.id);
    ASSERT_NE(section, nullptr);
    activate(section->actions(), "close");
    EXPECT_EQ(order(), "c");
    EXPECT_FALSE(state->groupOfTab(closing.id));
}

TEST_F(SidebarGui, RowsShowLoadingSuspendedAndSplitTabs) {
    auto a = addTab("a");
    auto b = addTab("b");
    auto c = addTab("c");
    state->selectTab(a);
    state->openSplit(b);
    c->isLoading = true;

    // The reference is kept while the tab's state changes, with no settling in between for the
    // spinner: the row has to follow its tab directly, not wait for the list to be rebuilt.
    TabRow& loading = rowOf(c);
    EXPECT_TRUE(loading.showsSpinner());
    c->isLoading = false;
    EXPECT_FALSE(loading.showsSpinner());
    EXPECT_FALSE(loading.showsSuspendedMark());
    // A background tab gives up its web view.
    c->suspend();
    // Stops the test if the tab refused to suspend, because the row checks below would then say
    // nothing. c qualifies as a background tab: a is selected and b is in the split.
    ASSERT_TRUE(c->isSuspended());
    // GTK keeps opacity in steps of 1/255.
    EXPECT_NEAR(loading.favicon().get_opacity(), TabRow::suspendedIconOpacity, 1.0 / 255);
    EXPECT_TRUE(loading.showsSuspendedMark());
    EXPECT_TRUE(rowOf(b).showsSplitMark());
    EXPECT_FALSE(rowOf(a).showsSplitMark());
    // Full opacity is a whole step, 255 of 255, so it can be compared exactly where the dimmed
    // value needs a tolerance.
    EXPECT_DOUBLE_EQ(rowOf(a).favicon().get_opacity(), 1);
    EXPECT_EQ(rowOf(a).get_tooltip_text(), "https://a/");

    // The close button only under the pointer; it closes the tab.
    TabRow& row = rowOf(b);
    EXPECT_FALSE(row.closeButton().get_visible());
    // "enter" carries the pointer's position and "leave" carries nothing, so the argument lists
    // differ; a wrong list would make the emission read garbage.
    g_signal_emit_by_name(row.hoverController()->gobj(), "enter", 4.0, 4.0);
    EXPECT_TRUE(row.closeButton().get_visible());
    g_signal_emit_by_name(row.hoverController()->gobj(), "leave");
    EXPECT_FALSE(row.closeButton().get_visible());
    // A click selects.
    g_signal_emit_by_name(rowOf(c).clickGesture()->gobj(), "released", 1, 4.0, 4.0);
    // c is still suspended when its row is clicked, so this also shows that such a tab can be
    // selected.
    EXPECT_EQ(state->selectedTab(), c);
    // The button is hidden at this point, but the signal is emitted on it directly, so no pointer
    // has to be over the row.
    click(rowOf(b).closeButton());
    EXPECT_EQ(order(), "a c");
}

TEST_F(SidebarGui, FavoritesOpenAndAreRemovedInEveryWindow) {
    auto second = open(false);
    auto a = addTab("a");
    state->selectTab(a);
    // A copy is edited and handed back as a whole. Changing the copy alone would reach neither
    // window.
    auto list = state->workspaces();
    list[0].favorites = {{.title = "Site", .url = "https://site.test/"},
                         {.title = "Broken", .url = "not an address"},
                         {.title = "Docs", .url = "https://docs.test/"}};
    state->applyWorkspaces(list);
    FlowFavorites* favorites = settledPanel().favorites();
    ASSERT_NE(favorites, nullptr);
    ASSERT_EQ(favorites->tiles().size(), 3u);
    EXPECT_EQ(favorites->tiles()[0]->get_tooltip_text(), "https://site.test/");

    // The second argument chooses where the address opens: false loads it in the selected tab,
    // here a, and true opens a new tab and selects it.
    favorites->click(0, false);
    EXPECT_EQ(a->url()->absoluteString(), "https://site.test/");
    favorites->click(2, true);
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), "https://docs.test/");
    // Counted before both attempts on the broken address; neither may leave an empty tab behind.
    const size_t count = state->tabs().size();
    favorites->click(1, true);
    favorites->openInNewTab(1);
    EXPECT_EQ(state->tabs().size(), count);

    // A tile's menu is made when it first opens, and acts on that tile.
    auto menus = [&] { return test::descendants<Gtk::PopoverMenu>(*favorites); };
    // The menus are searched for on every call, since none exists until the first openMenu().
    EXPECT_TRUE(menus().empty());
    favorites->openMenu(2);
    // Creating the popover and showing it can take several turns of the main loop, so the wait is
    // for exactly one menu that is also mapped.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return menus().size() == 1 && menus()[0]->get_mapped(); }));
    const size_t beforeMenu = state->tabs().size();
    // GTK looks for the "favorite" group from the menu upwards through its parents, so this also
    // checks that the group is attached where the menu can reach it.
    menus()[0]->activate_action("favorite.open");
    menus()[0]->popdown();
    EXPECT_EQ(state->tabs().size(), beforeMenu + 1);
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), "https://docs.test/");

    // Taking out the broken entry at index 1 moves "Docs" from index 2 to 1, which is what the
    // second window must show.
    favorites->removeFavorite(1);
    ASSERT_EQ(second->state()->workspaces()[0].favorites.size(), 2u);
    EXPECT_EQ(second->state()->workspaces()[0].favorites[1].title, "Docs");
}

TEST_F(SidebarGui, TheListSplicesOnlyWhatChanged) {
    std::vector<std::shared_ptr<BrowserTab>> opened;
    for (const char* host : {"a", "b", "c", "d"}) opened.push_back(addTab(host));
    TabsPanel& tabsPanel = settledPanel();
    TabRow* kept = tabsPanel.row(opened[0]->id);
    ASSERT_NE(kept, nullptr);

    guint position = 0, removed = 0, added = 0;
    int changes = 0;
    // Records the last change and counts them all. Rebuilding the list would show as larger
    // numbers or several changes, while closing c must be one change with one row removed and none
    // added.
    tabsPanel.model()->signal_items_changed().connect([&](guint p, guint r, guint a) {
        position = p;
        removed = r;
        added = a;
        ++changes;
    });
    state->closeTab(opened[2]);
    settledPanel();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(removed, 1u);
    EXPECT_EQ(added, 0u);
    // Rows that stayed keep their widgets.
    EXPECT_EQ(tabsPanel.row(opened[0]->id), kept);

    // The New Tab row runs the command.
    const size_t count = state->tabs().size();
    ASSERT_NE(tabsPanel.newTabButton(), nullptr);
    click(*tabsPanel.newTabButton());
    EXPECT_EQ(state->tabs().size(), count + 1);
    (void)position;
}

TEST_F(SidebarGui, RowsHiddenByAnotherWorkspaceComeBackAsTheyNowAre) {
    auto a = addTab("a");
    auto b = addTab("b");
    auto c = addTab("c");
    ASSERT_NE(settledPanel().row(a->id), nullptr);
    // Kept to compare addresses at the end; the panel was settled just above, so plain panel() is
    // enough.
    TabRow* untouched = panel().row(c->id);
    ASSERT_NE(untouched, nullptr);

    const Uuid home = state->activeWorkspaceID();
    state->selectWorkspace(state->workspaces()[1].id);
    EXPECT_EQ(settledPanel().row(a->id), nullptr);
    // While hidden, b joins a group and a is closed.
    const TabGroup group = state->createGroup("Later", b);
    state->closeTab(a);
    state->selectWorkspace(home);

    // A closed tab must not come back from a row list remembered before the switch.
    EXPECT_EQ(settledPanel().row(a->id), nullptr);
    ASSERT_NE(panel().section(group.id), nullptr);
    // Only the row's content is checked, not its address, because joining a group may well call
    // for a new widget.
    TabRow* grouped = panel().row(b->id);
    ASSERT_NE(grouped, nullptr);
    EXPECT_TRUE(grouped->isInGroup()) << "a row made before the tab joined the group is not shown again";
    // An unchanged row keeps its widget.
    EXPECT_EQ(panel().row(c->id), untouched);
}

// Drops move one row: it is taken out and put back, the rows between keep
// their widgets, and each drop after the first works the same.
TEST_F(SidebarGui, ADroppedRowMovesAloneAndShowsAtItsNewPlace) {
    std::vector<std::shared_ptr<BrowserTab>> opened;
    for (const char* host : {"a", "b", "c", "d", "e", "f"}) opened.push_back(addTab(host));
    TabsPanel& tabsPanel = settledPanel();
    // The widgets as first made, in the order of `opened`; every step compares against these, so a
    // row rebuilt by any drop is noticed.
    std::vector<TabRow*> widgets;
    for (const auto& tab : opened) widgets.push_back(&rowOf(tab));

    std::vector<std::pair<guint, guint>> changes;  // (removed, added) of each change of the model
    struct Watch {
        sigc::connection connection;
        ~Watch() { connection.disconnect(); }  // the window outlives the test's locals
    } watch{tabsPanel.model()->signal_items_changed().connect(
        [&](guint, guint removed, guint added) { changes.emplace_back(removed, added); })};
    // Both rows' top-left corners are converted to the panel's coordinates, since positions inside
    // different parents can't be compared. A smaller y is higher up.
    auto above = [&](const std::shared_ptr<BrowserTab>& upper, const std::shared_ptr<BrowserTab>& lower) {
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), top, bottom;
        EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(rowOf(upper).gobj()), GTK_WIDGET(tabsPanel.gobj()),
                                             &origin, &top));
        EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(rowOf(lower).gobj()), GTK_WIDGET(tabsPanel.gobj()),
                                             &origin, &bottom));
        return top.y < bottom.y;
    };
    struct Step {
        size_t dragged;
        std::optional<size_t> target;  // none: the free area
        const char* order;
    };
    // The steps build on one another, starting from "a b c d e f", and the indexes refer to
    // `opened`, not to the current order. In the third, a is dropped on e further down and still
    // lands before it, giving "b c d a e f".
    const Step steps[] = {
        {5, 1, "a f b c d e"},
        {5, std::nullopt, "a b c d e f"},
        {0, 4, "b c d a e f"},
        {3, 1, "d b c a e f"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.order);
        // Forgets the changes of earlier steps, so that the check for at least one change speaks
        // for this drop alone.
        changes.clear();
        const std::string payload = payloadOf(rowOf(opened[step.dragged]).dragSource());
        EXPECT_TRUE(drop(step.target ? rowOf(opened[*step.target]).dropTarget() : settledPanel().dropTarget(),
                         payload));
        EXPECT_EQ(order(), step.order);
        settledPanel();
        ASSERT_FALSE(changes.empty());
        // A move therefore shows as two changes, (1, 0) for taking the row out and (0, 1) for
        // putting it back. A single splice over the rows between, such as (5, 5), would fail.
        for (const auto& [removed, added] : changes) EXPECT_LE(removed + added, 1u) << "only the moved row";
        for (size_t i = 0; i < opened.size(); ++i) EXPECT_EQ(&rowOf(opened[i]), widgets[i]) << i;
        // Laid out in the window's order.
        const auto tabs = state->tabs();
        // Starts at 2 because the first tab is the blank one the window opened with; the pairs
        // compared are those of the six added tabs.
        for (size_t i = 2; i < tabs.size(); ++i) EXPECT_TRUE(above(tabs[i - 1], tabs[i])) << i;
    }
}

// Every workspace keeps a list of its own: switching shows it with the same
// row widgets, and tabs that moved or closed meanwhile show where they are now.
TEST_F(SidebarGui, EachWorkspaceShowsItsOwnListAsItNowIs) {
    auto a = addTab("a");
    auto b = addTab("b");
    auto p = addTab("p");
    state->togglePin(p);
    TabsPanel& tabsPanel = settledPanel();
    // The list's address serves as its identity: another workspace must show a different one, and
    // coming home must bring this one back.
    Gtk::ListView* homeList = &tabsPanel.list();
    TabRow* homeRow = tabsPanel.row(b->id);
    ASSERT_NE(homeRow, nullptr);
    const Uuid home = state->activeWorkspaceID();
    const Uuid other = state->workspaces()[1].id;

    state->selectWorkspace(other);
    // Opened while the other workspace is active, so c belongs to that one and must be missing at
    // home.
    auto c = addTab("c");
    settledPanel();
    EXPECT_NE(&tabsPanel.list(), homeList);
    EXPECT_EQ(tabsPanel.row(a->id), nullptr);
    ASSERT_NE(tabsPanel.row(c->id), nullptr);
    EXPECT_NE(tabsPanel.row(p->id), nullptr) << "pinned tabs show in every workspace";

    state->selectWorkspace(home);
    EXPECT_EQ(&settledPanel().list(), homeList);
    EXPECT_EQ(tabsPanel.row(b->id), homeRow);
    EXPECT_EQ(tabsPanel.row(c->id), nullptr);
    // While the other workspace is hidden: a joins it, the pinned tab closes.
    state->moveTab(a->id, c->id);
    state->closeTab(p);
    // a has left this workspace although its tab is still open, so its row has to go just as a
    // closed tab's would.
    EXPECT_EQ(settledPanel().row(a->id), nullptr);

    state->selectWorkspace(other);
    settledPanel();
    ASSERT_NE(tabsPanel.row(a->id), nullptr);
    EXPECT_NE(tabsPanel.row(c->id), nullptr);
    EXPECT_EQ(tabsPanel.row(p->id), nullptr);
    // Compares the panel's content with one worked out afresh from the state, so rows left over
    // from before the switch show up as a difference in size.
    EXPECT_EQ(tabsPanel.content().rows.size(), TabsPanelContent::of(*state).rows.size());
    // The model holds one string per row, the row's key. Model and content must agree index by
    // index, or a position would show the wrong row.
    for (size_t i = 0; i < tabsPanel.content().rows.size(); ++i)
        EXPECT_EQ(tabsPanel.model()->get_string(static_cast<guint>(i)).raw(), tabsPanel.content().rows[i].key()) << i;
}

}  // namespace
