/*
 * Checks when the focus trail and the focus pill show in a real window. The test writes reading
 * state straight to the selected tab, switches focus mode by command, and reads the widgets
 * without running the main loop, so updates have to arrive synchronously. One window and one tab
 * serve the whole test, so each change is undone before the next.
 */
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "tabs/ReaderArticle.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/FocusPill.hpp"
#include "views/window/FocusTrail.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace quarn;
using namespace quarn::test;

namespace {

template <class T>
T* findIn(Gtk::Widget& root) {
    // Depth first, with the root itself tested before its children. The first match wins, and null
    // means the tree holds no such widget.
    if (auto* match = dynamic_cast<T*>(&root)) return match;
    for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (T* inner = findIn<T>(*child)) return inner;
    return nullptr;
}

}  // namespace

TEST_F(LiveWindowFixture, FocusTrailFollowsTheSelectedTabsLongPageOutsideTheReader) {
    serve("/page", "<title>Page</title><p>page");
    auto window = openWindow();
    auto state = window->state();
    auto tab = openPage(*window, "/page");
    auto* trail = findIn<FocusTrail>(*window->rootView());
    auto* pill = findIn<FocusPill>(*window->rootView());
    ASSERT_TRUE(trail && pill);
    EXPECT_FALSE(trail->get_visible());
    EXPECT_FALSE(pill->get_visible());

    // A long page with progress is not enough; the trail also waits for focus mode.
    tab->isLongPage = true;
    tab->readingProgress = 0.4;
    EXPECT_FALSE(trail->get_visible()) << "not in focus mode";

    state->performCommand(CommandID::toggleFocusMode);
    ASSERT_TRUE(state->focusMode());
    EXPECT_TRUE(pill->get_visible());
    EXPECT_TRUE(trail->get_visible());
    EXPECT_DOUBLE_EQ(trail->progress(), 0.4);
    tab->readingProgress = 0.7;
    EXPECT_DOUBLE_EQ(trail->progress(), 0.7);

    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    };
    // Each case breaks one condition of the trail while the others hold, so a hidden trail can be
    // blamed on that condition.
    const Case cases[] = {
        {"short page", [&] { tab->isLongPage = false; }, [&] { tab->isLongPage = true; }},
        {"reader shown", [&] { tab->readerArticle = std::make_shared<ReaderArticle>(); },
         [&] { tab->readerArticle = nullptr; }},
        {"trail setting off",
         [&] {
             auto settings = environment->settings();
             settings.focusTrailEnabled = false;
             environment->setSettings(settings);
         },
         [&] {
             auto settings = environment->settings();
             settings.focusTrailEnabled = true;
             environment->setSettings(settings);
         }},
        {"another tab selected", [&] { state->openTab(std::nullopt, true, nullptr, nullptr); },
         [&] { state->selectTab(tab); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_FALSE(trail->get_visible());
        // Restores the state the next case starts from, and proves that the trail comes back by
        // itself.
        c.undo();
        EXPECT_TRUE(trail->get_visible());
    }

    state->performCommand(CommandID::toggleFocusMode);
    EXPECT_FALSE(trail->get_visible());
    EXPECT_FALSE(pill->get_visible());
}
