/*
 * Drives a window's tab strip by emitting the GTK signals that pointer and menu use would cause,
 * over fake tabs and a fake clock, and compares the chips with the window state. The fixture opens
 * one window per test; the state is the reference, so a test changes it or emits a signal and then
 * expects chipIDs() to match visibleIDs(). Chips are expected to follow at once, while fades,
 * popover mapping, menu actions and scrolling need the main loop to run. Hover delays run on the
 * fake clock, which tests advance by hand. The menu helpers flatten a GMenuModel into text or find
 * an action by its label.
 */
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "base/Url.hpp"
#include "design/components/Favicon.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruTab.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/TabChip.hpp"
#include "views/window/TabMenu.hpp"
#include "views/window/TabPreview.hpp"
#include "views/window/TabStripView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

using namespace quarn;
using namespace std::chrono_literals;

namespace {

// A real browser window over fake tabs, its strip driven through the
// handlers of its widgets.
class TabStripGui : public ::testing::Test {
protected:
    // The host is connected here and not earlier because it is built before env, which takes it,
    // and windowEnvironment in turn needs env. Tests count on the one empty, selected tab that the
    // new window begins with.
    TabStripGui() {
        host->connect(env, windowEnvironment);
        window = std::dynamic_pointer_cast<BrowserWindowController>(
            env.openWindow(std::nullopt, false, std::nullopt, std::nullopt));
        state = window->state();
        strip = &window->rootView()->tabStrip();
    }
    // A destructor's body runs before the members are destroyed, so callbacks queued by close()
    // still find env, the fake tabs and the clock alive. The flag is set first so that the windows
    // close with it already in force.
    ~TabStripGui() override {
        env.isTerminating = true;
        for (const auto& open : env.windows()) open->close();
        EXPECT_TRUE(test::runPendingWork());  // what closing set off, before the environment goes
    }

    // Opens the tab in the background: the selection stays where it was, which the click and
    // preview tests rely on when they expect the new chip to be unselected.
    std::shared_ptr<BrowserTab> addTab(const std::string& host) {
        return state->openTab(Url::parse("https://" + host + "/"), false, nullptr, nullptr);
    }

    // Chips that are still fading out must not appear here, since tests compare the result with
    // visibleIDs() right after a close, before the fade is over.
    std::vector<Uuid> chipIDs() const {
        std::vector<Uuid> ids;
        for (TabChip* chip : strip->chips()) ids.push_back(chip->tab()->id);
        return ids;
    }
    // The order the strip has to show: the current workspace's tabs, pinned ones first.
    std::vector<Uuid> visibleIDs() const {
        std::vector<Uuid> ids;
        for (const auto& tab : state->visibleTabs()) ids.push_back(tab->id);
        return ids;
    }
    // The stored order of the window's tabs, which need not be the visible one: a pinned tab can
    // be last here and still be drawn among the pinned chips.
    std::vector<Uuid> tabIDs() const {
        std::vector<Uuid> ids;
        for (const auto& tab : state->tabs()) ids.push_back(tab->id);
        return ids;
    }

    // Emits a drop of `text` on a drop target, as GTK does when a drag ends
    // over it; returns whether the target accepted it.
    static bool drop(const Glib::RefPtr<Gtk::DropTarget>& target, const std::string& text) {
        // A GValue needs its type before it can take a value. Setting the string copies it, and
        // the unset at the end frees that copy.
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, text.c_str());
        gboolean accepted = FALSE;
        // The arguments pass through varargs, so the coordinates must be doubles: a plain 1 would
        // be read with the wrong type. The last argument receives the handler's answer and stays
        // FALSE if no handler runs.
        g_signal_emit_by_name(target->gobj(), "drop", &value, 1.0, 1.0, &accepted);
        g_value_unset(&value);
        return accepted;
    }

    // Only the end of the click is emitted, with a press count of 1 and a point inside the chip;
    // no press comes before it, so the chip has to act on "released" alone.
    static void click(TabChip& chip) { g_signal_emit_by_name(chip.clickGesture()->gobj(), "released", 1, 4.0, 4.0); }
    // "enter" carries the pointer's position and "leave" carries nothing, hence the different
    // argument lists.
    static void hover(TabChip& chip, bool inside) {
        if (inside) {
            g_signal_emit_by_name(chip.hoverController()->gobj(), "enter", 4.0, 4.0);
        } else {
            g_signal_emit_by_name(chip.hoverController()->gobj(), "leave");
        }
    }

    // Members are built in the order they are declared and destroyed in reverse, so the order
    // matters: the data stores need the clock of `tabs`, env needs the folder, stores and host,
    // and windowEnvironment needs env. The window and its state come last and are released first.
    test::ScratchFolder root;
    test::FakeTabPlatform tabs;
    test::FakeWebsiteDataStores dataStores{tabs.clock};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    // The app gets the same clock as the tabs and data stores, so one advance() moves time for all
    // of them.
    AppEnvironment env{root.path(), std::make_shared<InMemorySecretStore>(),
                       AppEnvironment::Platform{tabs.clock, dataStores, nullptr,
                                                std::make_shared<test::FakeDownloadPrompts>(),
                                                std::make_shared<test::FakeFileLauncher>(), nullptr, host}};
    AppWindowEnvironment windowEnvironment{env, tabs};
    std::shared_ptr<BrowserWindowController> window;
    std::shared_ptr<BrowserWindowState> state;
    // Borrowed from the window's root view and set by the constructor, so it is good only as long
    // as `window` lives.
    TabStripView* strip = nullptr;
};

// The text attribute `name` of a menu entry, if it has one.
std::optional<std::string> attribute(GMenuModel* menu, int index, const char* name) {
    char* text = nullptr;
    // The format "s" makes GLib hand over a newly allocated string, which is copied and then
    // freed. A missing attribute, or one of another type, gives FALSE and nothing to free.
    if (!g_menu_model_get_item_attribute(menu, index, name, "s", &text)) return std::nullopt;
    std::string out = text;
    g_free(text);
    return out;
}

// The labels of a menu model, a section break written as "|", a submenu as
// "label[ ... ]".
std::string describe(GMenuModel* menu) {
    std::string out;
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        // A link comes back as a new reference, or null if the item has none, so each one found is
        // released after use.
        if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
            // The bar is written only when something precedes it: sections holding A, B and then C
            // give "A, B | C", without a leading bar.
            if (!out.empty()) out += " | ";
            out += describe(section);
            g_object_unref(section);
            continue;
        }
        if (!out.empty()) out += ", ";
        // An entry without a label shows up as "?" so that it makes a comparison fail instead of
        // vanishing from the text.
        out += attribute(menu, i, G_MENU_ATTRIBUTE_LABEL).value_or("?");
        if (GMenuModel* submenu = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SUBMENU)) {
            out += "[" + describe(submenu) + "]";
            g_object_unref(submenu);
        }
    }
    return out;
}
std::string describe(const Glib::RefPtr<Gio::Menu>& menu) { return describe(G_MENU_MODEL(menu->gobj())); }

// The action name of the entry labelled `title`, searched through sections and submenus.
std::optional<std::string> actionNamed(GMenuModel* menu, const std::string& title) {
    // Depth first, with an item's links searched before its own label, so the first match in that
    // order wins when a label occurs twice.
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            if (GMenuModel* inner = g_menu_model_get_item_link(menu, i, link)) {
                auto found = actionNamed(inner, title);
                // The name found is a copy, so the inner model can be released before returning.
                g_object_unref(inner);
                if (found) return found;
            }
        }
        // A missing label compares unequal to the title. A match ends the search even if the entry
        // has no action, and the caller then gets nullopt just as for an unknown title.
        if (attribute(menu, i, G_MENU_ATTRIBUTE_LABEL) == title) return attribute(menu, i, G_MENU_ATTRIBUTE_ACTION);
    }
    return std::nullopt;
}
std::optional<std::string> actionNamed(const Glib::RefPtr<Gio::Menu>& menu, const std::string& title) {
    return actionNamed(G_MENU_MODEL(menu->gobj()), title);
}

// The model names an action with its group's prefix, while the group knows it without: "x.pin"
// becomes "pin". With no dot, find() gives npos, adding 1 wraps it to 0, and the whole name is
// kept.
bool isEnabled(TabMenu& menu, const std::string& qualified) {
    const std::string name = qualified.substr(qualified.find('.') + 1);
    return menu.actions()->get_action_enabled(name);
}

}  // namespace

TEST_F(TabStripGui, ChipsFollowTheVisibleTabsPinnedFirst) {
    auto a = addTab("a.test");
    auto b = addTab("b.test");
    auto c = addTab("c.test");
    EXPECT_EQ(chipIDs(), visibleIDs());
    ASSERT_EQ(chipIDs().size(), 4u);

    // The last tab is the one pinned, so it has to move to the front for the next check to hold.
    state->togglePin(c);
    EXPECT_EQ(chipIDs().front(), c->id);
    EXPECT_EQ(chipIDs(), visibleIDs());
    EXPECT_TRUE(strip->chip(c->id)->component().options().isPinned);

    // Another workspace shows only its own tabs.
    state->addWorkspace("Work");
    EXPECT_EQ(chipIDs(), visibleIDs());
    // Lookup by id covers only the chips now in the row; those the workspace switch removed may
    // still be fading, yet are no longer found.
    EXPECT_EQ(strip->chip(a->id), nullptr);
    EXPECT_EQ(strip->chip(c->id), nullptr);
    state->selectWorkspace(state->workspaces().front().id);
    EXPECT_EQ(chipIDs(), visibleIDs());
    EXPECT_EQ(chipIDs().front(), c->id);
    // Two workspace switches have sent chips away. They finish leaving only while the main loop
    // runs.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip->leavingCount() == 0; }, 5s));
}

TEST_F(TabStripGui, ClickingSelectsAndTheCloseButtonCloses) {
    auto a = addTab("a.test");
    auto b = addTab("b.test");
    // A raw pointer to the chip, to be used only until its tab closes.
    TabChip* chipA = strip->chip(a->id);
    ASSERT_NE(chipA, nullptr);
    EXPECT_FALSE(chipA->isSelected());

    click(*chipA);
    EXPECT_EQ(state->selectedTabID(), a->id);
    EXPECT_TRUE(chipA->component().options().isSelected);
    EXPECT_FALSE(strip->chip(b->id)->component().options().isSelected);

    // The close button shows on the selected chip and closes its tab.
    ASSERT_TRUE(chipA->component().showsCloseButton());
    // The handler closes the tab before the emission returns, so the checks need no main loop.
    // They look the chip up by id and leave chipA alone from here on.
    g_signal_emit_by_name(chipA->component().closeButton().gobj(), "clicked");
    EXPECT_EQ(state->findTab(a->id), nullptr);
    EXPECT_EQ(strip->chip(a->id), nullptr);
    EXPECT_EQ(chipIDs(), visibleIDs());
    // The removed chip fades out and then leaves the row.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip->leavingCount() == 0; }, 5s));
}

TEST_F(TabStripGui, TheButtonsOpenATabAndTheConstellation) {
    const size_t before = state->tabs().size();
    g_signal_emit_by_name(strip->newTabButton().gobj(), "clicked");
    ASSERT_EQ(state->tabs().size(), before + 1);
    // Unlike addTab(), the button selects what it opens, and the new tab goes to the end of the
    // window's tabs.
    EXPECT_EQ(state->selectedTabID(), state->tabs().back()->id);
    EXPECT_NE(strip->chip(state->tabs().back()->id), nullptr);

    EXPECT_EQ(std::string(strip->constellationButton().get_name()), "constellation-button");
    EXPECT_TRUE(strip->constellationButton().is_sensitive());
    EXPECT_FALSE(strip->constellationButton().isActive());
    g_signal_emit_by_name(strip->constellationButton().gobj(), "clicked");
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::constellation);
    // The overlay state changes within the click, but the button's active look follows it later,
    // so this is awaited.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip->constellationButton().isActive(); }, 5s));
}

TEST_F(TabStripGui, DraggingAChipCarriesItsIDAndDropsReorderTheTabs) {
    auto a = addTab("a.test");
    auto b = addTab("b.test");
    auto c = addTab("c.test");
    // b is given a group and c is pinned, so that each chip dropped on has a trait for the dragged
    // tab to take over.
    const auto group = state->createGroup("Reading", b);
    state->togglePin(c);

    // The drag carries the tab's id as upper-case UUID text.
    GdkContentProvider* provider = nullptr;
    // "prepare" is how GTK asks a drag source for its content. The provider returned belongs to
    // the caller, which is why it is released below.
    g_signal_emit_by_name(strip->chip(a->id)->dragSource()->gobj(), "prepare", 2.0, 2.0, &provider);
    ASSERT_NE(provider, nullptr);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    // Asks the provider for the content as text, the same type drop() hands to the targets, so the
    // payload can be passed straight on.
    ASSERT_TRUE(gdk_content_provider_get_value(provider, &value, nullptr));
    const std::string payload = g_value_get_string(&value);
    g_value_unset(&value);
    g_object_unref(provider);
    EXPECT_EQ(payload, a->id.toString());
    // Digits and hyphens pass; a lower-case hex letter would fail.
    EXPECT_EQ(payload.find_first_of("abcdef"), std::string::npos);

    // On a chip: right before it, taking its group.
    EXPECT_TRUE(drop(strip->chip(b->id)->dropTarget(), payload));
    // A snapshot taken after the drop; `at` reads this copy and gives a tab's index in it. If a is
    // at 1, b has to be at 2.
    auto ids = tabIDs();
    auto at = [&](const Uuid& id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_EQ(at(a->id) + 1, at(b->id));
    EXPECT_EQ(a->groupID(), group.id);
    EXPECT_EQ(chipIDs(), visibleIDs());

    // On a pinned chip: pinned too, leaving its group.
    EXPECT_TRUE(drop(strip->chip(c->id)->dropTarget(), payload));
    EXPECT_TRUE(a->isPinned());
    EXPECT_EQ(a->groupID(), std::nullopt);
    EXPECT_EQ(chipIDs(), visibleIDs());
    EXPECT_EQ(chipIDs()[0], a->id);

    // On the strip outside any chip: the end of the window's tabs, still pinned.
    EXPECT_TRUE(drop(strip->dropTarget(), payload));
    // Being last in tabs() and being pinned are independent: the drop changes the stored order and
    // leaves the pin alone.
    EXPECT_EQ(state->tabs().back()->id, a->id);
    EXPECT_TRUE(a->isPinned());
    EXPECT_EQ(chipIDs(), visibleIDs());

    // Refused: text that is no UUID. Accepted and changing nothing: an unknown tab.
    const auto order = tabIDs();
    // The return value tells a refusal from a drop without effect: any well-formed id is accepted,
    // even if no tab in the window has it. The order is therefore compared as well.
    EXPECT_FALSE(drop(strip->chip(b->id)->dropTarget(), "https://a.test/"));
    EXPECT_FALSE(drop(strip->dropTarget(), ""));
    EXPECT_TRUE(drop(strip->chip(b->id)->dropTarget(), Uuid::random().toString()));
    EXPECT_EQ(tabIDs(), order);
    // A chip dropped on itself stays.
    EXPECT_TRUE(drop(strip->chip(b->id)->dropTarget(), b->id.toString()));
    EXPECT_EQ(tabIDs(), order);
}

TEST_F(TabStripGui, TheDropIndicatorFollowsADragOverTheChip) {
    auto a = addTab("a.test");
    TabChip* chip = strip->chip(a->id);
    EXPECT_FALSE(chip->isTargeted());
    // Receives the drag action that the "enter" handler returns; the test needs only a place for
    // it.
    GdkDragAction action{};
    g_signal_emit_by_name(chip->dropTarget()->gobj(), "enter", 3.0, 3.0, &action);
    EXPECT_TRUE(chip->isTargeted());
    g_signal_emit_by_name(chip->dropTarget()->gobj(), "leave");
    EXPECT_FALSE(chip->isTargeted());
}

TEST_F(TabStripGui, ThePreviewOpensAfterTheRestOnlyForUnselectedChips) {
    auto a = addTab("a.test");
    a->title = "Alpha page";
    TabChip* chip = strip->chip(a->id);
    ASSERT_FALSE(chip->isSelected());

    hover(*chip, true);
    // The two steps pin the delay down exactly: at 699 ms nothing shows, and 1 ms more makes 700
    // and opens the preview.
    tabs.clock.advance(699ms);
    EXPECT_FALSE(chip->showsPreview());
    tabs.clock.advance(1ms);
    EXPECT_TRUE(chip->showsPreview());
    ASSERT_NE(chip->previewPopover(), nullptr);
    // The clock's callback has asked for the popover, but GTK maps it only when the main loop
    // runs.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chip->previewPopover()->get_mapped(); }, 5s));
    EXPECT_EQ(chip->previewPopover()->get_position(), Gtk::PositionType::BOTTOM);
    auto* preview = dynamic_cast<TabPreview*>(chip->previewPopover()->get_child());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(std::string(preview->titleLabel().get_text()), "Alpha page");
    EXPECT_EQ(std::string(preview->siteLabel().get_text()), "a.test");
    EXPECT_FALSE(preview->showsThumbnail());

    // Leaving closes it at once.
    hover(*chip, false);
    EXPECT_FALSE(chip->showsPreview());
    // The popover is still there after closing, merely hidden, so it can be asked for its
    // visibility.
    EXPECT_FALSE(chip->previewPopover()->get_visible());

    // Leaving before the rest is over cancels the wait.
    hover(*chip, true);
    // 400 ms is less than the delay, and 400 ms plus the later second is well past it: a wait that
    // outlived the leave would have opened the preview by then.
    tabs.clock.advance(400ms);
    hover(*chip, false);
    tabs.clock.advance(1s);
    EXPECT_FALSE(chip->showsPreview());

    // The selected chip never previews.
    state->selectTab(a);
    // Two seconds is far beyond the 700 ms delay, so a preview that was merely late would be
    // caught too.
    hover(*chip, true);
    tabs.clock.advance(2s);
    EXPECT_FALSE(chip->showsPreview());
    hover(*chip, false);
}

TEST_F(TabStripGui, APreviewClosesWhenItsChipIsChosen) {
    auto a = addTab("a.test");
    TabChip* chip = strip->chip(a->id);
    hover(*chip, true);
    // Exactly the delay, so the preview is open before the click that has to close it.
    tabs.clock.advance(700ms);
    ASSERT_TRUE(chip->showsPreview());
    click(*chip);
    EXPECT_FALSE(chip->showsPreview());
}

TEST_F(TabStripGui, TheMenuFollowsTheTabAndWindow) {
    auto first = state->tabs().front();  // the window's empty tab, selected
    auto a = addTab("a.test");
    TabChip* chip = strip->chip(a->id);
    // The menu reflects the tab and window at the moment it opens, so it is opened again below
    // after each change.
    chip->openMenu(5, 5);
    ASSERT_NE(chip->menu(), nullptr);
    EXPECT_EQ(describe(chip->menu()->model()),
              "New Tab After, Duplicate Tab, Pin Tab, Open in Split View, Suspend | "
              "Move to Group[New Group], Move to Workspace[Research, Development], Move Tab to New Window, "
              "Add to Workspace Favorites | Close Tab, Close Other Tabs");
    chip->menu()->popdown();

    // The selected empty tab of a window with one workspace: no split,
    // suspend, workspaces or favourite, and nothing to duplicate.
    state->applyWorkspaces({state->workspaces().front()});
    // Looked up after the workspaces were replaced, since that may change which chips are in the
    // row.
    TabChip* firstChip = strip->chip(first->id);
    ASSERT_NE(firstChip, nullptr);
    firstChip->openMenu(5, 5);
    TabMenu& menu = *firstChip->menu();
    EXPECT_EQ(describe(menu.model()),
              "New Tab After, Duplicate Tab, Pin Tab | Move to Group[New Group], Move Tab to New Window | "
              "Close Tab, Close Other Tabs");
    // Duplicating stays listed for an empty tab and is only disabled, whereas split and suspend
    // are left out altogether, as the text above shows.
    EXPECT_FALSE(isEnabled(menu, *actionNamed(menu.model(), "Duplicate Tab")));
    EXPECT_TRUE(isEnabled(menu, *actionNamed(menu.model(), "Close Other Tabs")));
    menu.popdown();

    // Groups are listed (an underscore doubled, so it stays text); entries
    // run through the window.
    state->createGroup("Reading_List", nullptr);
    chip->openMenu(5, 5);
    // The group comes in a section of its own before "New Group", hence the bar inside the
    // brackets, which the earlier menus without groups lack.
    EXPECT_EQ(describe(chip->menu()->model()),
              "New Tab After, Duplicate Tab, Pin Tab, Open in Split View, Suspend | "
              "Move to Group[Reading__List | New Group], Move Tab to New Window, Add to Workspace Favorites | "
              "Close Tab, Close Other Tabs");
    auto pin = actionNamed(chip->menu()->model(), "Pin Tab");
    ASSERT_TRUE(pin);
    // GTK resolves the prefixed name from the menu widget upwards, as for a real entry. The effect
    // may come later, so the pin is awaited.
    gtk_widget_activate_action(GTK_WIDGET(chip->menu()->gobj()), pin->c_str(), nullptr);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return a->isPinned(); }, 5s));
}

TEST_F(TabStripGui, ClosingATabFromItsMenuTakesItsChipAway) {
    auto a = addTab("a.test");
    TabChip* chip = strip->chip(a->id);
    chip->openMenu(5, 5);
    auto close = actionNamed(chip->menu()->model(), "Close Tab");
    ASSERT_TRUE(close);
    // This takes away the chip that the menu belongs to, so what follows asks the state and the
    // strip by id and no longer touches `chip`.
    gtk_widget_activate_action(GTK_WIDGET(chip->menu()->gobj()), close->c_str(), nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->findTab(a->id) == nullptr; }, 5s));
    EXPECT_EQ(strip->chip(a->id), nullptr);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip->leavingCount() == 0; }, 5s));
}

TEST_F(TabStripGui, ChipsShowTheTabsLoadingGroupSplitAndPin) {
    auto a = addTab("a.test");
    auto b = addTab("b.test");
    TabChip* chipA = strip->chip(a->id);

    // While a tab loads, the progress ring takes the favicon's place; the two are never expected
    // together.
    a->isLoading = true;
    a->progress = 0.4;
    EXPECT_TRUE(chipA->showsProgress());
    EXPECT_FALSE(chipA->favicon().get_visible());
    // GTK returns both dimensions at once, but only the width is checked.
    int side = 0, ignored = 0;
    chipA->progressRing().get_size_request(side, ignored);
    EXPECT_EQ(side, 13);
    a->isLoading = false;
    EXPECT_FALSE(chipA->showsProgress());
    EXPECT_TRUE(chipA->favicon().get_visible());

    // A suspended tab (an address, no web view) draws its icon faded.
    a->suspend();
    ASSERT_TRUE(a->isSuspended());
    // A tolerance, because the widget may keep its opacity in rounded form.
    EXPECT_NEAR(chipA->favicon().get_opacity(), 0.45, 0.01);

    // Group colour and help tag.
    const auto group = state->createGroup("Reading", a);
    // The group's colour reaches the chip as its accent, so leaving the group has to clear the
    // accent as well as the tooltip.
    EXPECT_TRUE(chipA->component().options().accent.has_value());
    EXPECT_EQ(std::string(chipA->get_tooltip_text()), "Group: Reading");
    state->moveTabToGroup(std::nullopt, a);
    EXPECT_FALSE(chipA->component().options().accent.has_value());
    EXPECT_FALSE(chipA->get_has_tooltip());

    // The split partner carries the badge; the selected tab does not.
    state->selectTab(b);
    // b has to be selected first: the split then takes a as the partner, and the badge goes to the
    // partner.
    state->openSplit(a);
    EXPECT_EQ(chipA->component().options().badge, std::optional<std::string>("rectangle.split.2x1"));
    EXPECT_FALSE(strip->chip(b->id)->component().options().badge.has_value());

    // Pinned: titled tooltip and ", pinned" for assistive technology.
    state->togglePin(a);
    // The suffix is added to the spoken label only; the tooltip keeps the bare title, and the
    // unpinned b has no suffix at all.
    EXPECT_EQ(chipA->accessibleLabel(), a->displayTitle() + ", pinned");
    EXPECT_EQ(std::string(chipA->get_tooltip_text()), a->displayTitle());
    EXPECT_EQ(strip->chip(b->id)->accessibleLabel(), b->displayTitle());
    (void)group;
}

TEST_F(TabStripGui, SelectingAHiddenChipScrollsItIntoView) {
    // Enough chips to make the row wider than the window; otherwise there would be nothing to
    // scroll.
    for (int i = 0; i < 30; ++i) addTab("site" + std::to_string(i) + ".test");
    // The page size is 0 until the first layout, and only an upper bound beyond the page size
    // means that part of the row is hidden.
    auto adjustment = strip->scroller().get_hadjustment();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return adjustment->get_page_size() > 0 && adjustment->get_upper() > adjustment->get_page_size(); }, 5s));
    const double start = adjustment->get_value();

    auto last = state->tabs().back();
    state->selectTab(last);
    TabChip* chip = strip->chip(last->id);
    // Bounds are taken relative to the scroller, so they already include the scroll position. Half
    // a pixel of slack on either side absorbs fractions: with a page of 800 and a chip 120 wide, x
    // may run from -0.5 to 680.5.
    auto shown = [&] {
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(GTK_WIDGET(chip->gobj()), GTK_WIDGET(strip->scroller().gobj()), &bounds))
            return false;
        return bounds.origin.x >= -0.5 && bounds.origin.x + bounds.size.width <= adjustment->get_page_size() + 0.5;
    };
    EXPECT_TRUE(test::runMainLoopUntil(shown, 5s));
    // Shows that the strip really moved, and that the chip was not simply in view from the start.
    EXPECT_GT(adjustment->get_value(), start);
    // The scroll has settled once a frame leaves it where it was.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        // Read before the frame is awaited. If the frame moves the strip, the condition fails and
        // is tried again from the new value.
        const double before = adjustment->get_value();
        return test::waitForFrame(*strip) && adjustment->get_value() == before;
    }));

    // Clearing the selection scrolls nothing. A scroll would start from an idle
    // callback after the next layout and move on the frames after that.
    const double now = adjustment->get_value();
    // `now` is the settled position. Should the end of the strip come closer, say from 1000 to
    // 990, the last check expects min(1000, 990) = 990.
    state->selectedTabID = std::nullopt;
    // The order follows the path a scroll would take: a frame for the layout, the idle callbacks,
    // then two more frames in which movement would show.
    ASSERT_TRUE(test::waitForFrame(*strip));
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(test::waitForFrame(*strip));
    ASSERT_TRUE(test::waitForFrame(*strip));
    // The chip that was selected may be narrower now: the end of the strip can come
    // closer, and the value then stops at it, which is not a scroll.
    EXPECT_EQ(adjustment->get_value(), std::min(now, adjustment->get_upper() - adjustment->get_page_size()));
}
