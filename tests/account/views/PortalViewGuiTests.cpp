// Portal's view on its own in a window, fed lists and a host as the window
// state would, with a clock the test fixes.
#include "account/views/HandoffBanner.hpp"
#include "account/views/PortalDeviceCard.hpp"
#include "account/views/PortalParts.hpp"
#include "account/views/PortalTabRow.hpp"
#include "account/views/PortalView.hpp"
#include "account/views/SyncStatusLine.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruReveal.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruTextBlock.hpp"
#include "design/components/VeruTintedText.hpp"
#include "support/PinnedLocale.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"

#include <gdkmm/clipboard.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/label.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// The view's clock and the ages of all sample data hang on this one value, so texts such as "3
// minutes ago" come out the same whenever the tests run.
const Date kNow = *dateFromMillisecondsSince1970(1'800'000'000'000.0);

// Pages are numbered from 1, and a count of 0 gives an empty list. someTabs("Desk", 2) gives "Desk
// page 1" and "Desk page 2", both on the host desk.example.
std::vector<RemoteTab> someTabs(const std::string& prefix, int count) {
    // "Anna's iPad" pages live on anna-s-ipad.example.
    std::string host;
    // The cast matters because isalnum() is undefined for a negative char, which a byte outside
    // ASCII can be.
    for (char c : prefix) host += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    std::vector<RemoteTab> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({prefix + " page " + std::to_string(i), "https://" + host + ".example/" + std::to_string(i)});
    return out;
}

// The id is passed twice, so it also serves as the shown name. Closed tabs carry "-closed" in
// their titles, which lets a test tell them from open ones. Calling this twice with the same
// arguments gives equal content, and the tests of kept cards rely on that.
PortalDevice device(const std::string& id, int open, int closed, std::string platform = "linux",
                    Date updatedAt = kNow - 5min) {
    return {id, id, std::move(platform), someTabs(id, open), someTabs(id + "-closed", closed), updatedAt};
}

// The id is also the prefix of the tab titles, so handoff("ten", 10) holds "ten page 1" to "ten
// page 10". The sending time, two hours before kNow, is what the banners show as "2 hours ago".
HandoffItem handoff(const std::string& id, int tabs) {
    HandoffItem item;
    item.id = id;
    item.fromDeviceID = "PHONE";
    item.fromDeviceName = "Anna's Phone";
    item.fromPlatform = "ios";
    item.tabs = someTabs(id, tabs);
    item.sentAt = kNow - 2h;
    return item;
}

// The button named `name` under `root`.
Gtk::Button& namedButton(Gtk::Widget& root, const char* name) {
    GtkWidget* found = findWidgetByName(root.gobj(), name);
    EXPECT_TRUE(found && GTK_IS_BUTTON(found)) << name;
    return *Glib::wrap(GTK_BUTTON(found));
}

// Every text shown under `root`, in tree order.
std::vector<std::string> texts(Gtk::Widget& root) {
    std::vector<std::string> out;
    for (auto* widget : descendants<Gtk::Widget>(root)) {
        if (!widget->get_visible()) continue;
        // Text is drawn by three unrelated widget classes here, each with its own accessor. A test
        // that looked at labels alone would miss the text of the other two.
        if (auto* label = dynamic_cast<Gtk::Label*>(widget)) out.push_back(label->get_text());
        if (auto* tinted = dynamic_cast<VeruTintedText*>(widget)) out.push_back(tinted->text());
        if (auto* block = dynamic_cast<VeruTextBlock*>(widget)) out.push_back(block->text());
    }
    return out;
}

// Compares whole texts, not parts of them: "Show All" does not match a button that says "Show All
// 5 Tabs".
bool shows(Gtk::Widget& root, const std::string& text) { return std::ranges::count(texts(root), text) > 0; }

// How many pixels of `area` (in the window's coordinates) the window's renderer
// draws differently from the point at (`x`, `y`), as the screen would show them now.
size_t pixelsUnlike(Gtk::Window& window, const graphene_rect_t& area, int x, int y) {
    // The window is rendered once, and the area is then clipped to that picture, so whatever part
    // of a widget lies outside the window adds nothing to the count.
    const WidgetPixels picture = widgetPixels(window);
    const uint32_t reference = picture.at(x, y);
    size_t unlike = 0;
    for (int row = std::max(0, static_cast<int>(area.origin.y));
         row < std::min(picture.height, static_cast<int>(area.origin.y + area.size.height)); ++row)
        for (int column = std::max(0, static_cast<int>(area.origin.x));
             column < std::min(picture.width, static_cast<int>(area.origin.x + area.size.width)); ++column)
            unlike += picture.at(column, row) != reference;
    return unlike;
}

template <class T>
size_t count(Gtk::Widget& root) {
    return descendants<T>(root).size();
}

// What the view asked of its host.
struct Calls {
    // The flag is true when the tab was asked to open in a new tab, false when it should open
    // here.
    std::vector<std::pair<RemoteTab, bool>> opened;
    std::vector<std::vector<RemoteTab>> openedAll;
    // An empty entry means that no single device was the target, which is how the view's own send
    // button calls the host.
    std::vector<std::optional<std::string>> sent;  // device ids
    std::vector<std::string> accepted, declined;
    int syncs = 0, accounts = 0, dismissals = 0;
};

class PortalViewGui : public ::testing::Test {
protected:
    PortalViewGui() {
        VeruStyleProvider::install();
        // The height decides how much of a long list is in sight, so the tests that fill or scroll
        // the list depend on this size. The window is presented only in show(), once it has a
        // view.
        window.set_default_size(720, 820);
    }

    // A signed-out host can never send, whatever canSend says. Each callback writes to the
    // fixture's single record, so several hosts made in one test add to the same calls. The last
    // sync, three minutes before kNow, gives the "Synchronized 3 minutes ago" line.
    PortalHost host(bool signedIn = true, bool canSend = true) {
        PortalHost made;
        made.isSignedIn = signedIn;
        made.canSend = canSend && signedIn;
        made.syncDescription = signedIn ? "Not synchronized yet" : "Not signed in";
        made.lastSync = signedIn ? std::optional(kNow - 3min) : std::nullopt;
        made.open = [this](const RemoteTab& tab, bool newTab) { calls.opened.emplace_back(tab, newTab); };
        made.openAll = [this](const std::vector<RemoteTab>& tabs) { calls.openedAll.push_back(tabs); };
        made.send = [this](const std::optional<PortalDevice>& target) {
            calls.sent.push_back(target ? std::optional(target->id) : std::nullopt);
        };
        made.accept = [this](const HandoffItem& item) { calls.accepted.push_back(item.id); };
        made.decline = [this](const HandoffItem& item) { calls.declined.push_back(item.id); };
        made.syncNow = [this] { ++calls.syncs; };
        made.showAccount = [this] { ++calls.accounts; };
        made.dismiss = [this] { ++calls.dismissals; };
        return made;
    }

    // Puts a new view in place of the former one, so state kept in a view, such as which cards are
    // expanded, starts afresh. Pointers to the former view's cards and banners must not be used
    // after this. One frame is awaited, so sizes are valid, while a long list may still be
    // incomplete.
    PortalView& show(std::vector<PortalDevice> devices, std::vector<HandoffItem> handoffs, PortalHost h) {
        view = Gtk::make_managed<PortalView>(std::move(devices), std::move(handoffs), std::move(h),
                                             [] { return kNow; });
        window.set_child(*view);
        window.present();
        EXPECT_TRUE(waitForFrame(window));
        return *view;
    }

    // Looks the card up at each call, so after an update it gives the card now at that place. An
    // index past the end throws instead of reading beyond the list.
    PortalDeviceCard& card(size_t index) { return *view->cards().at(index); }
    std::vector<PortalTabRow*> rows(Gtk::Widget& within) { return descendants<PortalTabRow>(within); }

    // Declared before the window so that the language and time zone are fixed before any widget
    // exists and until all are gone. The expected texts are English and would not match under
    // another locale.
    PinnedLocale locale{"en_US", "UTC"};
    Gtk::Window window;
    // The window owns the view; this pointer is replaced with every show().
    PortalView* view = nullptr;
    Calls calls;
};

}  // namespace

TEST_F(PortalViewGui, SignedOutShowsTheSignInStateEvenWithDevicesAndNoSyncButton) {
    // Kept in a variable because the end of the test clears one callback in it and hands the host
    // over again.
    PortalHost signedOut = host(false);
    show({device("Desk", 3, 0)}, {}, signedOut);
    ASSERT_NE(view->emptyState(), nullptr);
    EXPECT_TRUE(shows(*view, "Continue on your other devices"));
    EXPECT_TRUE(shows(*view, "Sign in to see what is open on your other devices, and to send tabs between them. "
                             "Everything is encrypted on the device before it leaves it."));
    EXPECT_TRUE(view->cards().empty());
    EXPECT_EQ(view->syncButton(), nullptr);
    EXPECT_EQ(view->statusLine()->text(), "Not signed in");
    ASSERT_NE(view->emptyState()->button(), nullptr);
    ASSERT_TRUE(pressButton(*view->emptyState()->button()));
    EXPECT_EQ(calls.accounts, 1);

    saveScreenshot(window, "portal-signed-out-light.png");
    VeruAppearance::force(window, ColorScheme::dark);
    saveScreenshot(window, "portal-signed-out-dark.png");

    // Where the window cannot show the account yet, the action is there but unavailable.
    signedOut.showAccount = nullptr;
    // An empty callback is how the host says that the action is unavailable. The view keeps the
    // button and turns it insensitive instead of removing it.
    view->update({}, {}, signedOut);
    ASSERT_NE(view->emptyState()->button(), nullptr);
    EXPECT_FALSE(view->emptyState()->button()->get_sensitive());
}

TEST_F(PortalViewGui, NoOtherDeviceOffersToSynchronize) {
    show({}, {}, host());
    ASSERT_NE(view->emptyState(), nullptr);
    EXPECT_TRUE(shows(*view, "No other device yet"));
    EXPECT_TRUE(shows(*view, "Open Quarn Browser on another device signed in to your account. Its tabs appear here "
                             "after it synchronizes."));
    ASSERT_NE(view->emptyState()->button(), nullptr);
    ASSERT_TRUE(pressButton(*view->emptyState()->button()));
    // The same empty-state widget carries a different action here: signed in, its button asks for
    // a sync, while signed out it asks for the account.
    EXPECT_EQ(calls.syncs, 1);
    EXPECT_EQ(view->statusLine()->text(), "Synchronized 3 minutes ago");
}

TEST_F(PortalViewGui, BannersShowThreeTabsAndHowManyMoreAndActOnTheirHandoff) {
    show({device("Desk", 2, 0)}, {handoff("three", 3), handoff("ten", 10)}, host());
    auto banners = descendants<HandoffBanner>(*view);
    ASSERT_EQ(banners.size(), 2u);

    // Picks the tab lines by widget name, so the banner's heading, its details and the button
    // titles stay out of the comparison.
    auto lines = [](Gtk::Widget& banner) {
        std::vector<std::string> out;
        for (auto* line : descendants<VeruTextBlock>(banner))
            if (line->get_name() == "handoff-tab" || line->get_name() == "handoff-more") out.push_back(line->text());
        return out;
    };
    EXPECT_EQ(lines(*banners[0]), (std::vector<std::string>{"three page 1", "three page 2", "three page 3"}));
    // Ten tabs give three lines by title and 10 - 3 = 7 more. With exactly three tabs there is
    // nothing left over, so the closing line is missing altogether.
    EXPECT_EQ(lines(*banners[1]),
              (std::vector<std::string>{"ten page 1", "ten page 2", "ten page 3", "and 7 more"}));
    EXPECT_TRUE(shows(*banners[1], "Sent from Anna's Phone"));
    EXPECT_TRUE(shows(*banners[1], "10 tabs · 2 hours ago"));
    EXPECT_EQ(descendants<VeruSymbolView>(*banners[0]).front()->symbol(), "iphone");
    // Drawn whole, not cut short, and read out as they are shown.
    ASSERT_TRUE(waitForFrame(*view));
    for (auto* line : descendants<VeruTextBlock>(*banners[1])) {
        int minimum = 0, natural = 0, ignored = 0;
        // Measured with no height given (-1), the natural width is the room the whole text wants.
        // A line allotted less than that would be cut.
        line->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        EXPECT_GE(line->get_width(), natural) << line->text();
        EXPECT_GT(line->get_height(), 0) << line->text();
        EXPECT_EQ(line->get_accessible_role(), Gtk::Accessible::Role::LABEL) << line->text();
    }

    // The buttons' titles are drawn text too, never cut: a button is at least as wide as its title.
    const std::pair<const char*, const char*> buttons[] = {{"handoff-accept", "Open Here"},
                                                           {"handoff-dismiss", "Dismiss"}};
    for (const auto& [name, title] : buttons) {
        Gtk::Button& button = namedButton(*banners[1], name);
        auto blocks = descendants<VeruTextBlock>(button);
        ASSERT_EQ(blocks.size(), 1u) << name;
        EXPECT_EQ(blocks[0]->text(), title);
        int minimum = 0, natural = 0, buttonMinimum = 0, ignored = 0;
        blocks[0]->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        button.measure(Gtk::Orientation::HORIZONTAL, -1, buttonMinimum, ignored, ignored, ignored);
        EXPECT_GT(natural, 0) << name;
        // The button's minimum, not just its present width, must hold the title, so that a
        // narrower layout cannot squeeze the text either.
        EXPECT_GE(buttonMinimum, natural) << name;
        EXPECT_GE(blocks[0]->get_width(), natural) << name;
        EXPECT_TRUE(button.get_focusable()) << name;
    }

    // Accepting the second banner and dismissing the first shows that each button acts on its own
    // hand-off, which a mix-up between banners would fail.
    ASSERT_TRUE(pressButton(namedButton(*banners[1], "handoff-accept")));
    ASSERT_TRUE(pressButton(namedButton(*banners[0], "handoff-dismiss")));
    EXPECT_EQ(calls.accepted, std::vector<std::string>{"ten"});
    EXPECT_EQ(calls.declined, std::vector<std::string>{"three"});
}

TEST_F(PortalViewGui, CardsShowFourTabsUntilExpandedAndClosedTabsOnlyWhenExpanded) {
    // The three devices sit around the limit of four: exactly at it, one above it, and with no
    // open tabs at all. The closed tabs of "Four" do not count towards needing a toggle.
    show({device("Four", 4, 3), device("Five", 5, 10), device("Gone", 0, 2)}, {}, host());
    ASSERT_EQ(view->cards().size(), 3u);

    EXPECT_EQ(rows(card(0)).size(), 4u);
    EXPECT_EQ(card(0).toggleButton(), nullptr) << "four tabs need no expansion";
    EXPECT_EQ(rows(card(1)).size(), 4u);
    ASSERT_NE(card(1).toggleButton(), nullptr);
    EXPECT_TRUE(shows(card(1), "Show All 5 Tabs"));
    EXPECT_FALSE(shows(card(1), "RECENTLY CLOSED"));
    EXPECT_TRUE(rows(card(2)).empty()) << "a device known only from closed tabs shows just its header";

    ASSERT_TRUE(pressButton(*card(1).toggleButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->expanded().contains("Five"); }));
    // The expansion is recorded before the card has finished growing, so the rows and the picture
    // wait until the moving part rests.
    ASSERT_TRUE(runMainLoopUntil([&] { return !card(1).moreTabs()->isMoving(); }));
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_TRUE(shows(card(1), "Show Less"));
    const auto expandedRows = rows(card(1));
    // Ten closed tabs are given and only eight are shown, which makes 5 + 8 = 13 rows. Open tabs
    // come first, so index 5 is the first closed one, and its symbol differs from that of an open
    // tab.
    ASSERT_EQ(expandedRows.size(), 5u + 8u) << "five open tabs and the first eight closed ones";
    EXPECT_EQ(expandedRows[5]->tab().title, "Five-closed page 1");
    EXPECT_EQ(expandedRows.back()->tab().title, "Five-closed page 8");
    EXPECT_EQ(descendants<VeruSymbolView>(*expandedRows[5]).front()->symbol(), "arrow.uturn.backward");
    EXPECT_EQ(descendants<VeruSymbolView>(*expandedRows[0]).front()->symbol(), "arrow.up.forward");

    saveScreenshot(window, "portal-expanded-card-light.png");
    VeruAppearance::force(window, ColorScheme::dark);
    saveScreenshot(window, "portal-expanded-card-dark.png");

    // A rebuild with fresh lists keeps the expansion; a new view starts collapsed.
    view->update({device("Five", 6, 1), device("Four", 4, 3)}, {}, host());
    EXPECT_EQ(view->cards()[0]->device().id, "Five");
    // Six open tabs and one closed make seven rows, so the card is still expanded although its
    // tabs changed and it moved to the front. The expansion is kept by device id, not by card or
    // position.
    EXPECT_EQ(rows(*view->cards()[0]).size(), 6u + 1u);
    show({device("Five", 6, 1)}, {}, host());
    EXPECT_TRUE(view->expanded().empty());
    EXPECT_EQ(rows(card(0)).size(), 4u);

    // Presses the toggle twice and waits for the recorded state after each press, so the second
    // one starts from an expanded card.
    ASSERT_TRUE(pressButton(*card(0).toggleButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->expanded().contains("Five"); }));
    ASSERT_TRUE(pressButton(*card(0).toggleButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->expanded().empty(); }));
    EXPECT_TRUE(shows(card(0), "Show All 6 Tabs"));
}

TEST_F(PortalViewGui, ACardGrowsAndShrinksInPlaceWhenToggled) {
    show({device("Five", 5, 10), device("Desk", 2, 0)}, {}, host());
    PortalDeviceCard* five = &card(0);
    PortalDeviceCard* desk = &card(1);
    // The height at rest before anything is pressed; the card has to come back to exactly this
    // value at the end.
    const int collapsed = five->get_height();
    // The top of the lower card in the view's coordinates. It moves only if the growing card
    // really takes up more room in the column, which a mere change in drawing would not show.
    auto deskTop = [&] {
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at{};
        EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(desk->gobj()), GTK_WIDGET(view->gobj()), &origin, &at));
        return at.y;
    };
    const float deskCollapsed = deskTop();

    // The card grows over several frames; the one below moves along with it.
    ASSERT_TRUE(pressButton(*five->toggleButton()));
    EXPECT_EQ(&card(0), five) << "toggling does not make the card afresh";
    // All 13 rows exist as soon as the button is pressed; the animation only uncovers them.
    EXPECT_EQ(rows(*five).size(), 5u + 8u);
    // The card's height at each frame until both parts rest.
    auto framesUntilRest = [&] {
        std::vector<int> heights;
        while (five->moreTabs()->isMoving() || five->closedTabs()->isMoving()) {
            // The limit keeps an animation that never ends from hanging the test: after about 600
            // frames the loop gives up and the checks below decide.
            if (!waitForFrame(window) || heights.size() > 600) break;
            heights.push_back(five->get_height());
        }
        return heights;
    };
    std::vector<int> heights = framesUntilRest();
    // One more frame after both parts rest, so that the final height has been laid out before it
    // is read.
    ASSERT_TRUE(waitForFrame(window));
    const int expanded = five->get_height();
    EXPECT_GT(expanded, collapsed + 200);
    // A jump would show only the two end heights. With 200 collapsed and 500 expanded, say, a
    // frame between 211 and 489 proves the gradual change, and the margin of 10 keeps near-end
    // rounding from counting.
    EXPECT_TRUE(std::any_of(heights.begin(), heights.end(),
                            [&](int h) { return h > collapsed + 10 && h < expanded - 10; }))
        << "a height between the two was drawn";
    EXPECT_GT(deskTop(), deskCollapsed + 200);

    // Back: it shrinks the same way, and the pulled-out rows go once it rests.
    ASSERT_TRUE(pressButton(*five->toggleButton()));
    EXPECT_EQ(&card(0), five);
    heights = framesUntilRest();
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_EQ(five->get_height(), collapsed);
    EXPECT_TRUE(std::any_of(heights.begin(), heights.end(),
                            [&](int h) { return h > collapsed + 10 && h < expanded - 10; }));
    // The extra rows are removed only after the shrinking is over; taken away at the press, they
    // would leave nothing to draw on the way back.
    EXPECT_EQ(rows(*five).size(), 4u);
    EXPECT_FALSE(five->moreTabs()->get_visible());
    EXPECT_EQ(deskTop(), deskCollapsed);

    // Turning round halfway comes back from where it is, not from the end.
    ASSERT_TRUE(pressButton(*five->toggleButton()));
    while (five->moreTabs()->progress() <= 0.3 && five->moreTabs()->isMoving()) ASSERT_TRUE(waitForFrame(window));
    // The loop above also stops if the movement ends, so this makes sure that the press below
    // really lands midway.
    ASSERT_TRUE(five->moreTabs()->isMoving()) << "still growing";
    ASSERT_TRUE(pressButton(*five->toggleButton()));
    // Read right after the press, before another frame. Having passed 0.3, the progress must still
    // be above 0.2; a card that dropped straight to its collapsed state would be at 0.
    const double turned = five->moreTabs()->progress();
    EXPECT_GT(turned, 0.2);
    // The recorded state turns at the press, while the rows stay until the movement is over.
    EXPECT_FALSE(view->expanded().contains("Five"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !five->moreTabs()->isMoving(); }));
    EXPECT_EQ(rows(*five).size(), 4u);
}

TEST_F(PortalViewGui, ARebuildKeepsWhatIsUnchangedInItsNewOrderAndActsThroughTheNewHost) {
    show({device("Desk", 2, 0), device("Phone", 2, 0, "ios")}, {handoff("sent", 2)}, host());
    PortalDeviceCard* desk = &card(0);
    PortalDeviceCard* phone = &card(1);
    HandoffBanner* banner = descendants<HandoffBanner>(*view).at(0);

    std::vector<std::string> openedLater;
    PortalHost later = host();
    // Only the open callback is replaced; the others still write to the fixture's record. That
    // lets the test tell which host a kept card calls.
    later.open = [&](const RemoteTab& tab, bool) { openedLater.push_back(tab.url); };
    // Desk has the same content but moves from first to second place, whereas Phone goes from two
    // tabs to three. So one card must be kept and moved, and the other made again.
    view->update({device("Phone", 3, 0, "ios"), device("Desk", 2, 0)}, {handoff("sent", 2)}, later);
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_EQ(&card(1), desk) << "the same device, drawn the same";
    EXPECT_NE(&card(0), phone) << "a device with another tab is drawn afresh";
    EXPECT_EQ(descendants<HandoffBanner>(*view), std::vector<HandoffBanner*>{banner});
    // Compares the order in the widget tree with the order the view reports, since a card could be
    // listed rightly and still sit in the wrong place on screen.
    EXPECT_EQ(descendants<PortalDeviceCard>(*view), view->cards()) << "shown in the new order";
    EXPECT_EQ(rows(card(0)).size(), 3u);

    ASSERT_TRUE(pressButton(*rows(*desk).at(0)));
    EXPECT_EQ(openedLater, std::vector<std::string>{"https://desk.example/1"});
    EXPECT_TRUE(calls.opened.empty()) << "a kept card calls the latest host";

    // A window that can no longer send: the menus and the send button change.
    view->update({device("Phone", 3, 0, "ios"), device("Desk", 2, 0)}, {}, host(true, false));
    // Only the window's ability to send changed, not Desk's content, yet the menu of its kept card
    // must lose the send entry.
    EXPECT_EQ(card(1).menuTitles(), std::vector<std::string>{"Open All 2 Tabs Here"});
    EXPECT_EQ(view->sendButton(), nullptr);
    // The send button goes at once, but a banner leaves through its transition, so its removal has
    // to be waited for.
    EXPECT_TRUE(runMainLoopUntil([&] { return descendants<HandoffBanner>(*view).empty(); })) << "the banner leaves";
    EXPECT_FALSE(shows(*view, "Send This Window's Tabs to All My Devices"));
}

// The slot a banner is drawn in, and how it looks there now.
std::optional<VeruTransition::Frame> bannerFrame(HandoffBanner& banner) {
    // Gives nothing when the banner's parent is not a transition slot, so callers check the result
    // before they read the opacity or position.
    auto* slot = dynamic_cast<TransitionSlot*>(banner.get_parent());
    return slot ? slot->frameOf(banner) : std::nullopt;
}

TEST_F(PortalViewGui, HandoffsEnterAndLeaveThroughTheirTransition) {
    show({device("Desk", 2, 0)}, {handoff("first", 2)}, host());
    HandoffBanner* first = descendants<HandoffBanner>(*view).at(0);
    ASSERT_TRUE(bannerFrame(*first));
    EXPECT_EQ(bannerFrame(*first)->opacity, 1) << "the list as first shown does not move";

    // A new hand-off comes in above the first: a fade, a move down from 6 points up and a scale from 0.96.
    view->update({device("Desk", 2, 0)}, {handoff("second", 1), handoff("first", 2)}, host());
    auto banners = descendants<HandoffBanner>(*view);
    ASSERT_EQ(banners.size(), 2u);
    HandoffBanner* second = banners.at(0);
    EXPECT_EQ(banners.at(1), first);
    // Read directly after the update, before a frame has passed, so the banner is near its start.
    // The bounds below are the halfway marks: 0.5 between 0 and 1, -3 between -6 and 0, and 0.98
    // between 0.96 and 1.
    const auto entering = bannerFrame(*second);
    ASSERT_TRUE(entering);
    EXPECT_LT(entering->opacity, 0.5);
    EXPECT_LT(entering->translateY, -3);
    EXPECT_LT(entering->scale, 0.98);
    EXPECT_EQ(entering->anchorY, 0) << "scaled from its top";
    ASSERT_TRUE(runMainLoopUntil([&] { return bannerFrame(*second)->opacity == 1; }));

    // Withdrawn, the first stays drawn (taking no clicks) while it leaves, then goes; the card stays after it.
    view->update({device("Desk", 2, 0)}, {handoff("second", 1)}, host());
    // A leaving banner is still a child of the column, so counting banners gives two until its
    // transition has finished.
    ASSERT_EQ(descendants<HandoffBanner>(*view), (std::vector<HandoffBanner*>{second, first}));
    // Either of the two may refuse pointer events: when the slot cannot be a target, the banner
    // inside it gets no clicks.
    EXPECT_FALSE(first->get_parent()->get_can_target() && first->get_can_target());
    ASSERT_TRUE(runMainLoopUntil([&] { return descendants<HandoffBanner>(*view).size() == 1; }));
    EXPECT_EQ(descendants<HandoffBanner>(*view).at(0), second);
    EXPECT_EQ(descendants<PortalDeviceCard>(*view), view->cards());

    // Under reduced motion a banner only fades.
    VeruEnvironment::overridePolicy(window, MotionPolicy{.reduceMotion = true});
    view->update({device("Desk", 2, 0)}, {handoff("third", 1), handoff("second", 1)}, host());
    HandoffBanner* third = descendants<HandoffBanner>(*view).at(0);
    ASSERT_NE(third, second);
    const auto fading = bannerFrame(*third);
    ASSERT_TRUE(fading);
    // With a full transition these would start at -6 and 0.96. At rest values right after the
    // update, they show that neither moves at all.
    EXPECT_EQ(fading->translateY, 0);
    EXPECT_EQ(fading->scale, 1);
}

// Whether every banner shown rests in its place, neither fading nor moving.
bool allBannersRest(PortalView& view) {
    // A banner without a frame counts as not resting. With no banners the answer is true, so the
    // callers check the number of banners first.
    for (auto* banner : descendants<HandoffBanner>(view)) {
        const auto frame = bannerFrame(*banner);
        if (!frame || frame->opacity != 1 || frame->translateY != 0 || frame->scale != 1) return false;
    }
    return true;
}

// The ids "sent 0", "sent 1" and so on are distinct, so the order of a list can be checked by id.
// Two tabs each keep the banners free of an "and more" line.
std::vector<HandoffItem> manyHandoffs(int count) {
    std::vector<HandoffItem> out;
    for (int i = 0; i < count; ++i) out.push_back(handoff("sent " + std::to_string(i), 2));
    return out;
}

// What the banners and cards made so far cost, in the units a step is budgeted in.
size_t madeCost(Gtk::Widget& view) {
    // Counts what is in the widget tree, including banners that are still leaving, so differences
    // between two calls mean new work only while nothing is being removed.
    return descendants<HandoffBanner>(view).size() * PortalView::kBannerCost +
           descendants<PortalDeviceCard>(view).size() * PortalView::kCardCost;
}

// A hand-off that changed is shown anew where it was, without moving in; the
// unchanged ones are kept, and the column follows the new order.
TEST_F(PortalViewGui, AChangedHandoffIsShownAnewInItsPlace) {
    show({device("Desk", 2, 0)}, {handoff("first", 2), handoff("second", 3)}, host());
    auto before = descendants<HandoffBanner>(*view);
    ASSERT_EQ(before.size(), 2u);
    // The slot is remembered as well as the banner: the banner is to be replaced, the slot around
    // it is not.
    auto* firstSlot = before[0]->get_parent();

    view->update({device("Desk", 2, 0)}, {handoff("first", 5), handoff("second", 3)}, host());
    auto after = descendants<HandoffBanner>(*view);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0], before[0]) << "the changed hand-off is drawn afresh";
    EXPECT_EQ(after[0]->get_parent(), firstSlot) << "in the same place";
    // Five tabs leave 5 - 3 = 2 beyond the three listed. The old banner, with two tabs, had no
    // such line, so finding it proves that the new content is drawn.
    EXPECT_TRUE(shows(*after[0], "and 2 more"));
    EXPECT_TRUE(shows(*after[0], "5 tabs · 2 hours ago"));
    EXPECT_EQ(after[1], before[1]) << "the unchanged one is kept";
    EXPECT_TRUE(allBannersRest(*view));

    view->update({device("Desk", 2, 0)}, {handoff("second", 3), handoff("first", 5)}, host());
    // Only the order differs this time, so both banners must be the same widgets, swapped.
    EXPECT_EQ(descendants<HandoffBanner>(*view), (std::vector<HandoffBanner*>{after[1], after[0]}));
}

// Only a hand-off new to an update moves in. The list as first shown, after the
// empty state too, and the banners of a long list made in later steps or by a later
// update appear in place.
TEST_F(PortalViewGui, OnlyHandoffsNewToAnUpdateMoveIn) {
    // Three steps' worth of banners, so the test can see one step made by the first update, a
    // second by the next update, and the last one on idle.
    const auto listed = manyHandoffs(static_cast<int>(PortalView::kBannersPerStep) * 3);
    show({}, {}, host());
    ASSERT_NE(view->emptyState(), nullptr);
    view->update({device("Desk", 2, 0)}, listed, host());
    EXPECT_EQ(descendants<HandoffBanner>(*view).size(), PortalView::kBannersPerStep);
    EXPECT_TRUE(allBannersRest(*view)) << "the list as first shown after the empty state";

    // Listed before but not made yet: the update makes the next step's banners in place.
    view->update({device("Desk", 2, 0)}, listed, host());
    // Checked without running the main loop in between, so these banners come from the update
    // itself and not from the step waiting on idle.
    EXPECT_EQ(descendants<HandoffBanner>(*view).size(), 2 * PortalView::kBannersPerStep);
    EXPECT_TRUE(allBannersRest(*view)) << "banners listed before, made by a later update";

    // The rest follow on idle, each resting from the moment it is made.
    ASSERT_TRUE(runMainLoopUntil([&] { return descendants<HandoffBanner>(*view).size() == listed.size(); }));
    EXPECT_TRUE(allBannersRest(*view)) << "banners made in later steps";

    // A new hand-off among them moves in; the others stay.
    auto withNew = listed;
    // Placed second instead of first, so that it has banners on both sides that must hold still
    // while it enters.
    withNew.insert(withNew.begin() + 1, handoff("new", 1));
    view->update({device("Desk", 2, 0)}, withNew, host());
    auto banners = descendants<HandoffBanner>(*view);
    // The whole list was made before, so the update has only one banner to make and all are there
    // at once, with no further step.
    ASSERT_EQ(banners.size(), withNew.size());
    for (size_t i = 0; i < banners.size(); ++i) {
        const auto frame = bannerFrame(*banners[i]);
        ASSERT_TRUE(frame);
        // Just after the update the new banner is still less than half faded in, while those
        // around it are at full opacity.
        if (i == 1) EXPECT_LT(frame->opacity, 0.5) << "the new hand-off";
        else EXPECT_EQ(frame->opacity, 1) << "banner " << i;
    }
}

TEST_F(PortalViewGui, ALongListIsMadeInStepsAndEndsInOrder) {
    std::vector<PortalDevice> devices;
    for (int i = 0; i < 12; ++i) devices.push_back(device("Device " + std::to_string(i), 2, 0));
    show(devices, {handoff("sent", 2)}, host());
    // Twelve cards may take more than one step, so the test waits until the view reports them all
    // before it compares the order.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->cards().size() == devices.size(); }));
    std::vector<std::string> shown;
    for (auto* c : descendants<PortalDeviceCard>(*view)) shown.push_back(c->device().id);
    std::vector<std::string> expected;
    for (const auto& d : devices) expected.push_back(d.id);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(descendants<HandoffBanner>(*view).size(), 1u);
    // The send button stays last.
    Gtk::Widget* last = view->sendButton();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->get_next_sibling(), nullptr);

    // Reversed: the cards made are kept and put in the new order at once.
    view->update({devices.rbegin(), devices.rend()}, {}, host());
    // No waiting here: cards that exist are only moved, which takes no further step, and so the
    // reversed list is complete right after the update.
    ASSERT_EQ(view->cards().size(), devices.size());
    shown.clear();
    for (auto* c : descendants<PortalDeviceCard>(*view)) shown.push_back(c->device().id);
    EXPECT_EQ(shown, std::vector<std::string>(expected.rbegin(), expected.rend()));
}

// A long list grows by at most one step between frames, so that no frame styles
// and lays out more new banners than a step makes.
TEST_F(PortalViewGui, ALongListTakesAtMostOneStepAFrame) {
    const auto listed = manyHandoffs(static_cast<int>(PortalView::kBannersPerStep) * 5);
    std::vector<PortalDevice> devices;
    for (int i = 0; i < 9; ++i) devices.push_back(device("Device " + std::to_string(i), 2, 0));
    show(devices, listed, host());
    // What the opening itself made is left out; only growth from one frame to the next is held
    // against the budget.
    size_t before = madeCost(*view);
    std::vector<size_t> madeByFrame;
    while (view->cards().size() < devices.size()) {
        ASSERT_TRUE(waitForFrame(window));
        // Stops the loop after 100 frames if the cards never become complete, so a stuck list
        // fails the test instead of hanging it.
        ASSERT_LT(madeByFrame.size(), 100u) << "the list never ends";
        const size_t now = madeCost(*view);
        // Nothing is removed during this loop, so the cost can only grow and the unsigned
        // difference cannot wrap.
        madeByFrame.push_back(now - before);
        before = now;
    }
    // The loop waits for cards alone. All banners being there by then confirms that banners are
    // not left behind when the cards are done.
    EXPECT_EQ(descendants<HandoffBanner>(*view).size(), listed.size());
    for (size_t i = 0; i < madeByFrame.size(); ++i) EXPECT_LE(madeByFrame[i], PortalView::kStepBudget) << "frame " << i;
}

// A step is sized by what it makes costs, not by how many: a card costs more than
// a banner, so a step of cards makes fewer, and a step that starts with banners
// makes only the cards still in its budget.
TEST_F(PortalViewGui, AStepMakesWhatItsBudgetAffords) {
    // One mix of hand-offs and devices, with the banners and cards that the first step is expected
    // to make of it.
    struct Case {
        const char* name;
        int handoffs;
        int devices;
        size_t banners;  // made by the first step
        size_t cards;
    };
    // Has to exceed what one step can make of either kind, otherwise the first step would finish
    // the list and the expected counts would not hold.
    constexpr int kMany = 20;
    const size_t budget = PortalView::kStepBudget, banner = PortalView::kBannerCost, card = PortalView::kCardCost;
    // With a budget of 12, a banner at 2 and a card at 3, say: three banners cost 6 and leave 6 /
    // 3 = 2 cards. In the last row (12 - 3 + 1) / 2 = 5 banners cost 10, and the 2 left buy no
    // card. That row needs the division to come out even, which matters when the constants are
    // changed.
    const Case cases[] = {
        {"banners only", kMany, 0, budget / banner, 0},
        {"cards only", 0, kMany, 0, budget / card},
        {"a few banners, then cards", 3, kMany, 3, (budget - 3 * banner) / card},
        {"banners leaving less than a card", static_cast<int>((budget - card + 1) / banner), kMany,
         (budget - card + 1) / banner, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PortalDevice> devices;
        for (int i = 0; i < c.devices; ++i) devices.push_back(device("Device " + std::to_string(i), 2, 0));
        show(devices, manyHandoffs(c.handoffs), host());
        // show() waits for one frame only, so this sees the first step before the next one adds to
        // it.
        EXPECT_EQ(descendants<HandoffBanner>(*view).size(), c.banners);
        EXPECT_EQ(view->cards().size(), c.cards);
        // The next step comes after the frame, with a budget of its own.
        ASSERT_TRUE(runMainLoopUntil([&] { return madeCost(*view) > c.banners * banner + c.cards * card; }));
        EXPECT_LE(madeCost(*view), 2 * budget);
        // The list must still be completed in the end, however small its first step was.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return descendants<HandoffBanner>(*view).size() == static_cast<size_t>(c.handoffs) &&
                   view->cards().size() == devices.size();
        }));
    }
}

// An update while a long list is still being made is that frame's step: the step
// waiting on idle does not come on top of it. Updates come with every sync request.
// Cards that changed beyond what a step can remake keep their place, as they were,
// until a later step remakes them: none leaves a gap in the column meanwhile.
TEST_F(PortalViewGui, ChangedCardsBeyondAStepStayUntilRemade) {
    std::vector<PortalDevice> devices, changed;
    // Two full steps and one card more, so remaking them all takes three steps. If a step made 4
    // cards, there would be 9, remade as 4, 4 and 1.
    for (int i = 0; i < static_cast<int>(PortalView::kCardsPerStep) * 2 + 1; ++i) {
        devices.push_back(device("Device " + std::to_string(i), 2, 0));
        changed.push_back(device("Device " + std::to_string(i), 3, 0));
    }
    show(devices, {}, host());
    // All cards exist before the update, so its step is spent on remaking and not on cards that
    // were still due.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->cards().size() == devices.size(); }));
    // A copy of the pointers, kept only to compare addresses: once a card has been remade, the old
    // one must not be used.
    const auto before = view->cards();

    view->update(changed, {}, host());
    std::vector<PortalDeviceCard*> after = view->cards();
    ASSERT_EQ(after.size(), devices.size()) << "every card still listed";
    EXPECT_EQ(descendants<PortalDeviceCard>(*view), after) << "and in the column, in order";
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        // The ids match for old and new cards alike, so the column shows each device once and in
        // its place while some cards still have the old tabs.
        EXPECT_EQ(after[i]->device().id, devices[i].id);
        if (i < PortalView::kCardsPerStep) EXPECT_NE(after[i], before[i]) << "remade in this step";
        else EXPECT_EQ(after[i], before[i]) << "kept as it was until a later step";
    }

    // A card's own copy of its device tells whether it has been remade: the old ones hold two
    // tabs, the new ones three.
    ASSERT_TRUE(runMainLoopUntil([&] {
        const auto cards = view->cards();
        return std::ranges::all_of(cards, [](auto* card) { return card->device().tabs.size() == 3; });
    }));
    std::vector<std::string> ids, expected;
    for (auto* card : descendants<PortalDeviceCard>(*view)) ids.push_back(card->device().id);
    for (const auto& d : changed) expected.push_back(d.id);
    EXPECT_EQ(ids, expected);
}

TEST_F(PortalViewGui, AnUpdateWhileALongListIsMadeTakesTheFramesStep) {
    const auto listed = manyHandoffs(static_cast<int>(PortalView::kBannersPerStep) * 5);
    std::vector<PortalDevice> devices;
    for (int i = 0; i < 8; ++i) devices.push_back(device("Device " + std::to_string(i), 2, 0));
    // The opening makes only a first step of these five steps of banners and eight cards, so the
    // updates below arrive while the list is still growing.
    show(devices, listed, host());
    // What each frame lays out, counted as it paints.
    std::vector<size_t> madeAtPaint{madeCost(*view)};
    auto painted = window.get_frame_clock()->signal_paint().connect([&] { madeAtPaint.push_back(madeCost(*view)); },
                                                                    true);
    while (view->cards().size() < devices.size()) {
        ASSERT_LT(madeAtPaint.size(), 100u) << "the list never ends";
        // The lists are the same each time, so the update only carries the making on. If the step
        // waiting on idle ran as well, one frame would grow by more than a single budget and fail
        // the check below.
        view->update(devices, listed, host());
        ASSERT_TRUE(waitForFrame(window));
    }
    // The handler refers to locals of this test, so it must be gone before they are.
    painted.disconnect();
    for (size_t i = 1; i < madeAtPaint.size(); ++i)
        EXPECT_LE(madeAtPaint[i] - madeAtPaint[i - 1], PortalView::kStepBudget) << "frame " << i;
    std::vector<std::string> bannerIDs, expectedIDs;
    for (auto* b : descendants<HandoffBanner>(*view)) bannerIDs.push_back(b->item().id);
    for (const auto& item : listed) expectedIDs.push_back(item.id);
    EXPECT_EQ(bannerIDs, expectedIDs);
}

// An update that brings a long list to a view showing none (the empty state, or
// signed out) makes it as an opening does: a first step that fills the sight, and
// the rest below it in later steps, so that nothing in sight pops in or moves. At
// the end every banner and card is there, in order, the first ones kept.
TEST_F(PortalViewGui, AnUpdateBringingALongListFillsTheSightFirstAndTheRestBelowIt) {
    struct Case {
        const char* name;
        bool signedInBefore;
        int handoffs;
        int devices;
    };
    const Case cases[] = {
        {"after the empty state, banners then cards", true, static_cast<int>(PortalView::kBannersPerStep) * 3, 9},
        {"after signing in, banners then cards", false, static_cast<int>(PortalView::kBannersPerStep) * 3, 9},
        {"after the empty state, cards only", true, 0, static_cast<int>(PortalView::kCardsPerStep) * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto listed = manyHandoffs(c.handoffs);
        std::vector<PortalDevice> devices;
        // Gives 2, 3, 4, 2 and so on tabs, so the cards differ in height, which makes a misplaced
        // card visible in the pixels. None has more than four, so no card needs a toggle.
        for (int i = 0; i < c.devices; ++i) devices.push_back(device("Device " + std::to_string(i), 2 + i % 3, 0));
        // Starts from a view without any list, either empty while signed in or signed out, as the
        // case asks.
        show({}, {}, host(c.signedInBefore));
        ASSERT_TRUE(view->cards().empty());

        // The first step as its own frame shows it, before the next step comes on idle.
        std::vector<HandoffBanner*> firstBanners;
        std::vector<PortalDeviceCard*> firstCards;
        WidgetPixels first;
        auto painted = window.get_frame_clock()->signal_paint().connect(
            [&] {
                // Later paints return here, so the record stays that of the first frame after the
                // update. The handler is connected before the update, and no main loop runs
                // between the two, so that frame cannot be missed.
                if (first.width) return;
                firstBanners = descendants<HandoffBanner>(*view);
                firstCards = view->cards();
                first = widgetPixels(window);
            },
            true);
        view->update(devices, listed, host());
        ASSERT_TRUE(runMainLoopUntil([&] { return first.width != 0; }));
        // The handler writes to locals of this pass, so it is taken off before they go out of
        // scope.
        painted.disconnect();
        EXPECT_FALSE(firstBanners.empty() && firstCards.empty());
        EXPECT_LE(firstBanners.size() * PortalView::kBannerCost + firstCards.size() * PortalView::kCardCost,
                  PortalView::kStepBudget)
            << "a step, not the whole list";

        // The first step reaches past the bottom of the sight.
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(view->sendButton()->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
        ASSERT_NE(scroller, nullptr);
        // Cards lie below the banners, so the last card is the lowest widget made, or the last
        // banner if the step got no further.
        Gtk::Widget* lastMade = firstCards.empty() ? static_cast<Gtk::Widget*>(firstBanners.back()) : firstCards.back();
        graphene_rect_t made, sight;
        // Measured in the scroller's coordinates, so its lower edge can be set against the
        // scroller's height. The sight is measured in the window's coordinates, because the pixel
        // comparison further down needs its place in the picture.
        ASSERT_TRUE(gtk_widget_compute_bounds(lastMade->gobj(), GTK_WIDGET(scroller->gobj()), &made));
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(scroller->gobj()), GTK_WIDGET(window.gobj()), &sight));
        EXPECT_GE(made.origin.y + made.size.height, sight.size.height) << "the sight is filled by the first step";

        ASSERT_TRUE(runMainLoopUntil([&] {
            return descendants<HandoffBanner>(*view).size() == listed.size() && view->cards().size() == devices.size();
        }));
        ASSERT_TRUE(waitForFrame(window));

        std::vector<std::string> bannerIDs, expectedBannerIDs, cardIDs, expectedCardIDs;
        const auto banners = descendants<HandoffBanner>(*view);
        for (auto* b : banners) bannerIDs.push_back(b->item().id);
        for (const auto& item : listed) expectedBannerIDs.push_back(item.id);
        for (auto* card : descendants<PortalDeviceCard>(*view)) cardIDs.push_back(card->device().id);
        for (const auto& d : devices) expectedCardIDs.push_back(d.id);
        EXPECT_EQ(bannerIDs, expectedBannerIDs);
        EXPECT_EQ(cardIDs, expectedCardIDs);
        EXPECT_EQ(view->sendButton()->get_next_sibling(), nullptr) << "the send button stays last";
        // Compares addresses: the later steps must add after the widgets of the first step, not
        // make those again.
        EXPECT_TRUE(std::equal(firstBanners.begin(), firstBanners.end(), banners.begin())) << "first banners kept";
        EXPECT_TRUE(std::equal(firstCards.begin(), firstCards.end(), view->cards().begin())) << "first cards kept";
        EXPECT_TRUE(allBannersRest(*view));

        // What was in sight is drawn as it was (the scroll bar's edge left out).
        const WidgetPixels last = widgetPixels(window);
        size_t changed = 0;
        for (int y = static_cast<int>(sight.origin.y); y < static_cast<int>(sight.origin.y + sight.size.height); ++y)
            for (int x = static_cast<int>(sight.origin.x); x < static_cast<int>(sight.origin.x + sight.size.width) - 24; ++x)
                changed += first.at(x, y) != last.at(x, y);
        EXPECT_EQ(changed, 0u) << "pixels in sight changed as the rest came";
    }
}

TEST_F(PortalViewGui, CardsScrolledIntoSightAreDrawn) {
    std::vector<PortalDevice> devices;
    for (int i = 0; i < 12; ++i) devices.push_back(device("Device " + std::to_string(i), 2, 0));
    show(devices, {}, host());
    ASSERT_TRUE(runMainLoopUntil([&] { return view->cards().size() == devices.size(); }));
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(view->cards().back()->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_NE(scroller, nullptr);
    auto adjustment = scroller->get_vadjustment();
    ASSERT_TRUE(waitForFrame(window));
    // Without anything to scroll to, both positions below would be the same and the test would
    // prove nothing.
    ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size()) << "the list must reach beyond the window";

    // The body's backdrop just below the header, where no card ever lies.
    graphene_rect_t body;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(scroller->gobj()), GTK_WIDGET(window.gobj()), &body));
    // Two pixels in from the left and below the body's top edge, a point that shows the bare
    // backdrop at either scroll position. A card's pixels are counted as drawn when they differ
    // from it.
    const int backdropX = 2, backdropY = static_cast<int>(body.origin.y) + 2;
    auto drawnOf = [&](PortalDeviceCard& shown) {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(shown.gobj()), GTK_WIDGET(window.gobj()), &bounds));
        return std::pair(bounds, pixelsUnlike(window, bounds, backdropX, backdropY));
    };
    // Scrolled to the end, the last card shows its surface and texts; back at the top, the first one does.
    for (bool toEnd : {true, false}) {
        SCOPED_TRACE(toEnd ? "at the end" : "back at the top");
        // The largest scroll value is the content's height less the visible part: with 2000 and
        // 700, say, it is 1300.
        adjustment->set_value(toEnd ? adjustment->get_upper() - adjustment->get_page_size() : 0);
        ASSERT_TRUE(waitForFrame(window));
        const auto [bounds, drawn] = drawnOf(toEnd ? *view->cards().back() : *view->cards().front());
        // The card has to lie fully within the body, with one pixel allowed for rounding;
        // otherwise part of its area would be clipped and the count below would fall short.
        ASSERT_GT(bounds.origin.y, body.origin.y - 1);
        ASSERT_LT(bounds.origin.y + bounds.size.height, body.origin.y + body.size.height + 1) << "in sight";
        // More than a tenth of the card must differ from the backdrop. For a card of 600 by 100
        // that is over 6000 pixels, more than a few stray ones could make up.
        EXPECT_GT(drawn, static_cast<size_t>(bounds.size.width * bounds.size.height / 10));
    }
}

TEST_F(PortalViewGui, TheCardMenuOffersWhatTheDeviceAndWindowAllow) {
    struct Case {
        PortalDevice device;
        bool canSend;
        std::vector<std::string> items;
    };
    // The four rows cross open tabs or none with sending allowed or not. Each condition adds one
    // entry of its own, and with neither the menu is empty and its button insensitive.
    const std::vector<Case> cases = {
        {device("Desk", 3, 0), true, {"Open All 3 Tabs Here", "Send This Window's Tabs to Desk"}},
        {device("Desk", 3, 0), false, {"Open All 3 Tabs Here"}},
        {device("Gone", 0, 2), true, {"Send This Window's Tabs to Gone"}},
        {device("Gone", 0, 2), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.id + (c.canSend ? " can send" : " cannot send"));
        // A new view for each case, so nothing is carried over from the one before.
        show({c.device}, {}, host(true, c.canSend));
        EXPECT_EQ(card(0).menuTitles(), c.items);
        EXPECT_EQ(card(0).menuButton().get_sensitive(), !c.items.empty());
        EXPECT_EQ(view->sendButton() != nullptr, c.canSend);
    }

    show({device("Desk", 3, 0)}, {}, host());
    // Activates the menu's actions by name, which runs what the entries run without opening the
    // menu.
    card(0).activate_action("portal-device.open-all");
    card(0).activate_action("portal-device.send");
    ASSERT_EQ(calls.openedAll.size(), 1u);
    EXPECT_EQ(calls.openedAll[0], someTabs("Desk", 3));
    ASSERT_TRUE(pressButton(*view->sendButton()));
    // The order tells the two apart: the card's menu sent to Desk first, then the view's button
    // sent with no single target.
    EXPECT_EQ(calls.sent, (std::vector<std::optional<std::string>>{"Desk", std::nullopt}));
}

TEST_F(PortalViewGui, TabRowsOpenInANewTabOrHereAndCopyTheirLink) {
    show({device("Desk", 2, 0)}, {}, host());
    // The second row is used so that a row acting on the first tab by mistake would be noticed by
    // its address.
    auto* row = rows(card(0)).at(1);
    EXPECT_TRUE(shows(*row, "Desk page 2"));
    EXPECT_TRUE(shows(*row, "desk.example"));
    ASSERT_TRUE(pressButton(*row));
    // A secondary click shows the context menu; its first item opens the tab here.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(row->gobj()), 1, 3));
    ASSERT_TRUE(runMainLoopUntil([&] { return row->contextMenu().get_mapped(); }));
    row->activate_action("portal-tab.open-here");
    row->contextMenu().popdown();
    ASSERT_EQ(calls.opened.size(), 2u);
    EXPECT_EQ(calls.opened[0].first.url, "https://desk.example/2");
    // Pressing the row asks for a new tab, whereas the menu's action asks for the tab to open
    // here.
    EXPECT_TRUE(calls.opened[0].second);
    EXPECT_FALSE(calls.opened[1].second);

    row->activate_action("portal-tab.copy");
    std::optional<std::string> copied;
    // The clipboard answers through the main loop, and the callback writes to a local, so the test
    // has to wait for it before it ends.
    row->get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        copied = row->get_clipboard()->read_text_finish(result);
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return copied.has_value(); }));
    EXPECT_EQ(*copied, "https://desk.example/2");
}

TEST_F(PortalViewGui, WhileSyncingTheButtonIsOffAndTheRingTurns) {
    PortalHost syncing = host();
    syncing.isSyncing = true;
    show({device("Desk", 1, 0)}, {}, syncing);
    ASSERT_NE(view->syncButton(), nullptr);
    EXPECT_FALSE(view->syncButton()->get_sensitive());
    // This host still has a last sync of three minutes ago; while a sync runs, the status line
    // shows that instead of the age.
    EXPECT_EQ(view->statusLine()->text(), "Synchronizing…");
    EXPECT_EQ(count<VeruProgressIndicator>(*view->statusLine()), 1u);

    view->update({device("Desk", 1, 0)}, {}, host());
    EXPECT_TRUE(view->syncButton()->get_sensitive());
    // The ring goes with the update that ends the sync, with no transition to wait for.
    EXPECT_EQ(count<VeruProgressIndicator>(*view->statusLine()), 0u);
    ASSERT_TRUE(pressButton(*view->syncButton()));
    EXPECT_EQ(calls.syncs, 1);
}

TEST_F(PortalViewGui, DevicesWithAHandoffBanner) {
    // The ages of two minutes, three hours and 72 hours fall into the three activity texts, so
    // each appears in the pictures.
    show({device("Work laptop", 6, 4, "linux", kNow - 2min), device("Anna's iPad", 3, 0, "ipados", kNow - 3h),
          device("Old phone", 2, 0, "ios", kNow - 72h)},
         {handoff("sent", 5)}, host());
    std::vector<std::string> symbols;
    // The first symbol in a card is the one for its platform; those of the tab rows come after it
    // in tree order.
    for (auto* c : view->cards()) symbols.push_back(descendants<VeruSymbolView>(*c).front()->symbol());
    EXPECT_EQ(symbols, (std::vector<std::string>{"laptopcomputer", "ipad", "iphone"}));
    EXPECT_EQ(portal::platformSymbol("macos"), "laptopcomputer");
    // A platform that does not match exactly gets the phone's symbol, even when only a capital
    // letter differs.
    EXPECT_EQ(portal::platformSymbol("Linux"), "iphone") << "comparison is exact";
    // Checked at the limits: 899 seconds is still recent, while 900, a full 15 minutes, is not. At
    // 86400 seconds, a full 24 hours, the device already counts as not seen for a while.
    EXPECT_EQ(PortalDeviceCard::activity(kNow - 899s, kNow).text, "Active recently");
    EXPECT_EQ(PortalDeviceCard::activity(kNow - 900s, kNow).text, "Earlier today");
    EXPECT_EQ(PortalDeviceCard::activity(kNow - 86400s, kNow).text, "Not seen for a while");

    saveScreenshot(window, "portal-devices-light.png");
    VeruAppearance::force(window, ColorScheme::dark);
    saveScreenshot(window, "portal-devices-dark.png");

    // Escape and Done both dismiss.
    ASSERT_TRUE(pressKeys(GTK_WINDOW(window.gobj()), "Escape"));
    // The key press is followed by running the main loop until the host has been called, and the
    // count of exactly one shows that Escape dismisses once.
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.dismissals == 1; }));
    ASSERT_TRUE(pressButton(view->doneButton()));
    EXPECT_EQ(calls.dismissals, 2);
}
