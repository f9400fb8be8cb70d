/*
 * Checks the rules that decide what a browser window shows: sidebar, chrome, tab strip, right
 * panel, toast, content area, morph veil and sheets. The first tests pass plain numbers and flags
 * to static functions and need no window. The later ones change the fixture's `state` in small
 * steps and ask BrowserRootLayout again after each, so an expectation depends on what the earlier
 * lines of its test left behind.
 */
#include "windows/presenters/BrowserRootLayout.hpp"

#include "support/windows/CommandWindowFixture.hpp"
#include "windows/presenters/WindowWidthClass.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

// The table brackets the limit from both sides. 979.5 is there because rounding it to the nearest
// whole number would give 980 and wrongly make it wide; a width of 0 must still give the compact
// values.
TEST(WindowWidthClassTest, NineHundredEightyIsTheFirstWideWidth) {
    struct Case {
        double width;
        bool wide;
        Veru::Density density;
        double sidebar;
    };
    const Case cases[] = {
        {979, false, Veru::Density::compact, 232},  {979.5, false, Veru::Density::compact, 232},
        {980, true, Veru::Density::regular, 264},   {1400, true, Veru::Density::regular, 264},
        {0, false, Veru::Density::compact, 232},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto widthClass = WindowWidthClass::forWidth(c.width);
        EXPECT_EQ(widthClass.isWide, c.wide);
        EXPECT_EQ(widthClass.density(), c.density);
        EXPECT_EQ(widthClass.sidebarWidth(), c.sidebar);
    }
}

TEST(BrowserRootLayoutTest, TheSidebarLeavesRoomAtItsTopOnlyOutsideFullScreen) {
    EXPECT_EQ(BrowserRootLayout::sidebarTopInset(false), 46);
    EXPECT_EQ(BrowserRootLayout::sidebarTopInset(true), 8);
}

// A toast is hidden only when focus mode and the setting are both on and its text does not read as
// a failure. The wording alone decides, in any case: "Could Not save" stays visible, "Bookmark
// added." does not. Rewording a failure message can therefore hide it.
TEST(BrowserRootLayoutTest, ToastsOtherThanFailuresHideInFocusModeWithDistractionsHidden) {
    struct Case {
        const char* name;
        bool focusMode;
        bool hidesDistractions;
        std::optional<std::string> toast;
        bool hidden;
    };
    // Null and empty text both count as hidden while both flags are on, so callers need no check
    // of their own before asking.
    const Case cases[] = {
        {"confirmation in focus mode", true, true, "Bookmark added.", true},
        {"failure in focus mode", true, true, "The page could not be saved.", false},
        {"failure wording in capitals", true, true, "Could Not save", false},
        {"blocked reads as failure", true, true, "Pop-up blocked.", false},
        {"setting off shows everything", true, false, "Bookmark added.", false},
        {"outside focus mode", false, true, "Bookmark added.", false},
        {"no toast", true, true, std::nullopt, true},
        {"empty toast is no failure", true, true, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrowserRootLayout::toastHidden(c.focusMode, c.hidesDistractions, c.toast), c.hidden);
    }
}

class RootLayoutWindowTest : public CommandTest {};

TEST_F(RootLayoutWindowTest, FocusModeHidesSidebarChromeStripAndRightPanel) {
    AppSettings settings;
    state->sidebarVisible = true;
    state->rightPanel = RightPanel::pageInfo;
    EXPECT_TRUE(BrowserRootLayout::sidebarShown(*state));
    EXPECT_TRUE(BrowserRootLayout::rightPanelShown(*state));
    EXPECT_TRUE(BrowserRootLayout::chromeShown(*state));
    EXPECT_TRUE(BrowserRootLayout::tabStripShown(*state, settings));

    // The sidebar and the panel were just shown to be visible, so the false answers below come
    // from focus mode alone.
    state->focusMode = true;
    EXPECT_FALSE(BrowserRootLayout::sidebarShown(*state));
    EXPECT_FALSE(BrowserRootLayout::rightPanelShown(*state));
    EXPECT_FALSE(BrowserRootLayout::chromeShown(*state));
    EXPECT_FALSE(BrowserRootLayout::tabStripShown(*state, settings));

    // Focus mode goes off again first; otherwise it would hide the strip by itself and the
    // vertical layout would prove nothing.
    state->focusMode = false;
    // Vertical tabs are listed by the sidebar's tabs panel instead.
    settings.tabLayout = TabLayout::vertical;
    EXPECT_FALSE(BrowserRootLayout::tabStripShown(*state, settings));
    state->rightPanel = RightPanel::none;
    EXPECT_FALSE(BrowserRootLayout::rightPanelShown(*state));
}

// This overload takes the focus flag and the toast from the window and the other flag from the
// settings. The first expectation relies on focusHidesDistractions being on in a fresh
// AppSettings.
TEST_F(RootLayoutWindowTest, ToastRuleReadsTheWindowAndTheSettings) {
    AppSettings settings;
    state->focusMode = true;
    state->toast = std::string("Added to Reading List.");
    EXPECT_TRUE(BrowserRootLayout::toastHidden(*state, settings));
    settings.focusHidesDistractions = false;
    EXPECT_FALSE(BrowserRootLayout::toastHidden(*state, settings));
}

TEST_F(RootLayoutWindowTest, SplitNeedsBothTheSelectedTabAndThePartner) {
    EXPECT_EQ(BrowserRootLayout::content(*state), BrowserRootLayout::Content::empty);

    auto first = open("https://one.example/");
    EXPECT_EQ(BrowserRootLayout::content(*state), BrowserRootLayout::Content::singleTab);

    // Passing false leaves the first tab selected, so the second can become the partner.
    auto second = open("https://two.example/", false);
    state->openSplit(second);
    EXPECT_EQ(BrowserRootLayout::content(*state), BrowserRootLayout::Content::split);

    // A partner without a selected tab is not a split.
    state->selectedTabID = std::nullopt;
    // The partner must still be there, or the empty content would only show that the split had
    // gone.
    ASSERT_TRUE(state->splitTab());
    EXPECT_EQ(BrowserRootLayout::content(*state), BrowserRootLayout::Content::empty);
}

TEST_F(RootLayoutWindowTest, EmptyStateButtonOpensATab) {
    ASSERT_TRUE(state->tabs().empty());
    BrowserRootLayout::newTabFromEmptyState(*state);
    EXPECT_EQ(state->tabs().size(), 1u);
    EXPECT_EQ(BrowserRootLayout::content(*state), BrowserRootLayout::Content::singleTab);
}

TEST_F(RootLayoutWindowTest, MorphVeilShowsForTheSelectedTabAndClearsOnlyItsOwnMorph) {
    auto selected = open("https://one.example/");
    auto other = open("https://two.example/", false);

    state->morph = TabMorph{.tabID = other->id};
    EXPECT_FALSE(BrowserRootLayout::showsMorphVeil(*state));

    const TabMorph shown{.tabID = selected->id};
    state->morph = shown;
    EXPECT_TRUE(BrowserRootLayout::showsMorphVeil(*state));

    // Both morphs name the same tab. Matching by tab id alone would let the late end of `shown`
    // clear `newer`, which is still running.
    const TabMorph newer{.tabID = selected->id};
    state->morph = newer;
    BrowserRootLayout::morphVeilFinished(*state, shown);
    EXPECT_EQ(state->morph(), newer);

    BrowserRootLayout::morphVeilFinished(*state, newer);
    EXPECT_FALSE(state->morph().has_value());
}

TEST_F(RootLayoutWindowTest, DismissedSheetLeavesNoSheetNamed) {
    state->sheet = OverlaySheet::userAgent;
    BrowserRootLayout::sheetDismissed(*state);
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
}

// Closing this sheet has to reset two fields: the sheet's name and the bookmark it was editing.
TEST_F(RootLayoutWindowTest, DismissedBookmarkEditorForgetsTheBookmarkItEdited) {
    state->editingBookmark = Bookmark{.id = "A", .title = "A", .url = "https://a.example/"};
    state->sheet = OverlaySheet::bookmarkEditor;
    BrowserRootLayout::sheetDismissed(*state);
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
    EXPECT_FALSE(state->editingBookmark().has_value());
}

TEST_F(RootLayoutWindowTest, PrivateWindowIsToldApart) {
    EXPECT_FALSE(BrowserRootLayout::isPrivate(*state));
    auto privateWindow = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    EXPECT_TRUE(BrowserRootLayout::isPrivate(*privateWindow));
}
