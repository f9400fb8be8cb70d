// The peek layer in real windows: real WebKit pages served on loopback, the
// real preview loader, and real pointer and key input through the X server.
#include "peek/PeekModel.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/gui/TestPictures.hpp"
#include "views/RemoteImage.hpp"
#include "views/panels/PeekCard.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/PeekLayer.hpp"
#include "views/window/TabContentView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <adwaita.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// Each link sits at a known place of the page, in its own row.
constexpr int kLinkX = 40, kLinkWidth = 160, kLinkHeight = 24;
// Rows are 50 pixels apart while a link is 24 high, so row 0 covers y 30 to 54, row 1 covers 80 to
// 104 and row 2 covers 130 to 154. The 26 empty pixels between them keep a pointer aimed at one
// link off its neighbours.
int linkTop(int row) { return 30 + row * 50; }

// Absolute positioning pins the box to the numbers above whatever the text or font, which is what
// lets the tests aim the pointer by arithmetic. The arguments are pasted in unescaped, so they
// must not contain a single quote.
std::string linkRow(int row, const std::string& id, const std::string& href, const std::string& text) {
    return "<a id='" + id + "' href='" + href + "' style='position:absolute; display:block; left:" +
           std::to_string(kLinkX) + "px; top:" + std::to_string(linkTop(row)) + "px; width:" +
           std::to_string(kLinkWidth) + "px; height:" + std::to_string(kLinkHeight) + "px'>" + text + "</a>";
}

// A page whose clicks outside its links are counted in its title.
std::string pageWithLinks(const std::vector<std::string>& rows) {
    // The title is the way back from the page to the test: the script counts there, and the test
    // reads it through tab->title(). A click whose target lies inside a link is left out, so
    // following a link does not change the count.
    std::string html =
        "<!doctype html><html><head><title>Links</title></head><body style='margin:0; height:100vh'>"
        "<script>var clicks = 0; document.addEventListener('click', function (e) {"
        " if (!e.target.closest('a')) document.title = 'clicked ' + (++clicks); });</script>";
    for (const auto& row : rows) html += row;
    return html + "</body></html>";
}

// The title, the description and the start of paragraph 0 are the texts the card is later searched
// for, so a change here has to be made in the first test too. The picture's address is relative
// and resolves to the /picture.png handler on the same server.
std::string articlePage() {
    std::string html =
        "<!doctype html><html><head><title>Rivers of Grain</title>"
        "<meta name='description' content='How the river towns moved grain to the sea.'>"
        "<meta property='og:image' content='/picture.png'></head><body>";
    for (int i = 0; i < 3; ++i)
        html += "<p>Paragraph " + std::to_string(i) +
                " of a long article about rivers, the towns along them and the boats that carried grain.</p>";
    return html + "</body></html>";
}

std::string pngOf(int width, int height, uint32_t rgba) { return pictureBytes(width, height, rgba, "png", true); }

std::vector<std::string> labelTexts(Gtk::Widget& root) {
    std::vector<std::string> texts;
    for (auto* label : descendants<Gtk::Label>(root)) texts.push_back(std::string(label->get_text()));
    return texts;
}

// Compares whole label texts, not parts of them. A text the card may shorten or join with another
// has to be looked for through labelTexts() instead, as the first test does for the article's
// paragraph.
bool shows(Gtk::Widget& root, const std::string& text) {
    const auto texts = labelTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Fixture around one window with a page of three links. A test calls open() first, since the other
// helpers use window and state, then openLinks(), focusPage() and altHover() in that order, and
// gets the card from waitForCard(). The peek itself is read from the window's state and its card
// from the layer of the tab's content view, so a test can check both sides.
class PeekLayerGui : public LiveWindowFixture {
protected:
    void SetUp() override {
        server.get("/article", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(articlePage(), "text/html");
        });
        server.get("/picture.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(pngOf(680, 300, 0x3a7bd5ff), "image/png");
        });
        // Answers only when the server stops: its card stays loading.
        server.get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            server.waitForShutdown(5s);
            res.set_content("<title>Late</title>", "text/html");
        });
        // The position in this list is the row number the tests pass to altHover(): 0 is the
        // article, 1 the missing page, 2 the slow one. /missing gets no handler here, so its link
        // leads to an address with no page.
        serve("/links", pageWithLinks({linkRow(0, "article", "/article", "An article"),
                                       linkRow(1, "missing", "/missing", "Gone"),
                                       linkRow(2, "slow", "/slow", "Slow")}));
    }

    // The ASSERT lines here, as in the other void helpers, return from the helper alone; the
    // failure is recorded and control goes back to the test body.
    void open(bool isPrivate = false) {
        window = openWindow(isPrivate);
        ASSERT_TRUE(window);
        state = window->state();
    }

    // Runs the main loop until a view for the tab is mapped, because a view may be in the tree
    // before it is on screen. Returns null when the wait ends without one.
    TabContentView* contentViewOf(const std::shared_ptr<BrowserTab>& tab) {
        TabContentView* found = nullptr;
        runMainLoopUntil([&] {
            for (auto* view : descendants<TabContentView>(window->rootView()->contentArea()))
                if (view->tab() == tab && view->get_mapped()) found = view;
            return found != nullptr;
        });
        return found;
    }
    // The tab has to be on screen, as the selected tab or in the split, because the lookup accepts
    // mapped views only. The layer belongs to that view, so the reference must not be kept once
    // the tab is closed.
    PeekLayer& layerOf(const std::shared_ptr<BrowserTab>& tab) {
        auto* view = contentViewOf(tab);
        EXPECT_TRUE(view);
        return view->peekLayer();
    }
    GtkWidget* pageOf(const BrowserTab& tab) { return webViewOf(tab); }

    // The page takes the keyboard, so that it hears Alt.
    void focusPage(const std::shared_ptr<BrowserTab>& tab) {
        gtk_widget_grab_focus(pageOf(*tab));
        // gtk_widget_has_focus() turns true only when the window holds the global input focus as
        // well, so this also waits for the window to become active. A key sent earlier could miss
        // the page.
        ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_has_focus(pageOf(*tab)); }));
    }
    // Rests the pointer on the link of `row`, then holds and lets go of Alt there.
    void altHover(const std::shared_ptr<BrowserTab>& tab, int row, const std::string& path) {
        // Aims at the middle of the link: x is 40 + 80 = 120, and y is 42 for row 0, 92 for row 1
        // and 142 for row 2.
        ASSERT_TRUE(moveTo(pageOf(*tab), kLinkX + kLinkWidth / 2.0, linkTop(row) + kLinkHeight / 2.0));
        // The page reports the hovered link some time after the pointer has moved, and Alt means
        // nothing to the peek until then. Only the path is compared, so a hover left over from an
        // earlier page with the same path would pass too; tests that change the page move the
        // pointer away first.
        ASSERT_TRUE(runMainLoopUntil([&] { return tab->hovered() && tab->hovered()->url.path() == path; }));
        ASSERT_TRUE(pressKeys(GTK_WINDOW(window->window().gobj()), "alt"));
    }
    // The card the tab's layer shows once the peek of `path` is open.
    PeekCard* waitForCard(const std::shared_ptr<BrowserTab>& tab, const std::string& path) {
        // The peek's address is checked along with the card, so a card still standing for an
        // earlier link does not end the wait. The result may be null, and callers assert on it.
        // The card stays the layer's own and is gone once the peek closes.
        PeekLayer& layer = layerOf(tab);
        runMainLoopUntil([&] {
            return state->peek() && state->peek()->url.path() == path && layer.card() &&
                   layer.card()->get_mapped();
        });
        // ADD_FAILURE is used because an ASSERT cannot stand in a function that returns a value.
        // The message gives the peek, the hovered link, the Alt state and the selection, which
        // tells at which step the way to the card broke off.
        if (!layer.card() || !layer.card()->get_mapped())
            ADD_FAILURE() << "no card: peek " << (state->peek() ? state->peek()->url.absoluteString() : "none")
                          << ", hovered " << (tab->hovered() ? tab->hovered()->url.absoluteString() : "none")
                          << (tab->hovered() && tab->hovered()->optionHeld ? " with Alt" : "") << ", selected "
                          << (state->selectedTab() == tab);
        return layer.card() && layer.card()->get_mapped() ? layer.card() : nullptr;
    }
    std::shared_ptr<BrowserTab> openLinks() { return openPage(*window, "/links"); }
    // The card's buttons carry widget names with a common prefix, so "copy" finds "peek-copy". A
    // name that is not found comes back as null, since wrapping null gives null.
    Gtk::Widget* button(PeekCard& card, const std::string& id) {
        return Glib::wrap(findWidgetByName(GTK_WIDGET(card.gobj()), "peek-" + id));
    }
    // Clicks an action of the card once its preview has settled and been laid out.
    bool clickAction(PeekCard& card, const std::string& id) {
        // Any phase other than loading will do, so a refused or failed preview can be acted on as
        // well. Clicking earlier would risk the buttons moving as the preview fills the card.
        if (!runMainLoopUntil([&] { return card.model()->state().phase != PeekModel::Phase::loading; })) return false;
        Gtk::Widget* action = button(card, id);
        if (!action || !waitForFrame(*action)) return false;
        return clickWidget(action->gobj());
    }
    // The window as drawn now, into $QUARN_SCREENSHOT_DIR/<name>.png when that is set.
    void screenshot(const std::string& name) { saveScreenshot(window->window(), name + ".png"); }
    // Lets the main loop run until `wait` has passed, for the layer's own waits to come due.
    static void letTimePass(std::chrono::milliseconds wait) {
        // The time is measured by a main loop timer instead of a sleep, so the layer's timers,
        // animations and redraws go on meanwhile. The timer writes to a local variable, which
        // lives until the wait below has seen it.
        bool due = false;
        Glib::signal_timeout().connect_once([&] { due = true; }, static_cast<unsigned>(wait.count()));
        ASSERT_TRUE(runMainLoopUntil([&] { return due; }));
        ASSERT_TRUE(runPendingWork());
    }

    // Both are empty until open() has run.
    std::shared_ptr<BrowserWindowController> window;
    std::shared_ptr<BrowserWindowState> state;
};

}  // namespace

TEST_F(PeekLayerGui, AltOverALocalLinkShowsTheLoadedCardAndClicksBesideItReachThePage) {
    open();
    auto tab = openLinks();
    focusPage(tab);
    altHover(tab, 0, "/article");
    PeekCard* card = waitForCard(tab, "/article");
    ASSERT_TRUE(card);
    // The model reaches its loaded phase before the widgets need to have followed, so the card's
    // labels get a wait of their own below.
    ASSERT_TRUE(runMainLoopUntil([&] { return state->peek()->state().phase == PeekModel::Phase::loaded; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*card, "Rivers of Grain"); }));
    EXPECT_TRUE(shows(*card, "How the river towns moved grain to the sea."));
    const auto texts = labelTexts(*card);
    // Only the beginning is compared, because how much of the article the card quotes is the
    // loader's affair.
    EXPECT_TRUE(std::ranges::any_of(texts, [](const std::string& t) { return t.starts_with("Paragraph 0 of"); }));
    auto* image = dynamic_cast<RemoteImage*>(Glib::wrap(findWidgetByName(GTK_WIDGET(card->gobj()), "peek-image")));
    ASSERT_TRUE(image);
    // The picture is a second request after the page, so it can arrive later than the texts.
    ASSERT_TRUE(runMainLoopUntil([&] { return image->showsImage(); }));

    // The card hangs below the upper link, 8 points under it, at the card's width,
    // once a frame has laid it out.
    ASSERT_TRUE(runMainLoopUntil([&] { return waitForFrame(*card) && card->get_width() > 0; }));
    graphene_rect_t bounds;
    // The bounds are taken relative to the web view, which makes them directly comparable with the
    // pixel positions written into the page.
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(card->gobj()), pageOf(*tab), &bounds));
    // For row 0 this is 30 + 24 + 8 = 62, with one pixel allowed for rounding.
    EXPECT_NEAR(bounds.origin.y, linkTop(0) + kLinkHeight + 8, 1);
    EXPECT_NEAR(bounds.size.width, PeekLayer::cardWidth, 1);

    // A click beside the card reaches the page; the layer takes none.
    const double besideX = bounds.origin.x + bounds.size.width + 40;
    ASSERT_TRUE(clickAt(pageOf(*tab), besideX, bounds.origin.y + 20));
    // Only the page's own script can set this title, so it shows that the click came through to
    // the page and fell outside its links.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->title() == "clicked 1"; }));
    // The pointer left the link for the page: the peek closes.
    ASSERT_TRUE(runMainLoopUntil([&] { return !state->peek() && !layerOf(tab).card(); }));
}

TEST_F(PeekLayerGui, EscapeInsideTheCardClosesIt) {
    open();
    auto tab = openLinks();
    focusPage(tab);
    altHover(tab, 0, "/article");
    PeekCard* card = waitForCard(tab, "/article");
    ASSERT_TRUE(card);
    Gtk::Widget* copy = button(*card, "copy");
    ASSERT_TRUE(copy);
    // With the focus on a button of the card the key is delivered there first and not to the page,
    // which is the case this test is about.
    ASSERT_TRUE(copy->grab_focus());
    ASSERT_TRUE(pressKeys(GTK_WINDOW(window->window().gobj()), "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !state->peek(); }));
    EXPECT_FALSE(state->peekLink());
}

TEST_F(PeekLayerGui, AFailedLinkShowsNoPreviewAndALocalLinkFromAPublicPageIsRefusedUnasked) {
    open();
    auto tab = openLinks();
    focusPage(tab);
    altHover(tab, 1, "/missing");
    PeekCard* card = waitForCard(tab, "/missing");
    ASSERT_TRUE(card);
    // The card still opens for a link that cannot be previewed; the message takes the place of the
    // content.
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*card, "No preview available"); }));

    // The same links on a page standing for a public site.
    const std::string local = server.url("/article");
    auto* view = WEBKIT_WEB_VIEW(pageOf(*tab));
    // The page's HTML is handed over directly with a public address as its base, so no such site
    // is contacted. The link in it still points at the loopback server, which gives the mix of a
    // public page and a local link.
    ASSERT_TRUE(loadHtmlAndWait(view, pageWithLinks({linkRow(0, "local", local, "Local")}),
                                "https://public.example/"));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->url() && tab->url()->host() == "public.example"; }));
    // Counted just before the hover and compared again after the refusal. Equal counts mean the
    // refusal came without a request, not after one.
    const size_t asked = server.requestsTo("/article").size();
    // The pointer rests on the new page's link only after it has moved.
    ASSERT_TRUE(moveTo(pageOf(*tab), 500, 300));
    focusPage(tab);
    altHover(tab, 0, "/article");
    card = waitForCard(tab, "/article");
    ASSERT_TRUE(card);
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*card, "Preview not shown"); }));
    EXPECT_EQ(state->peek()->state().phase, PeekModel::Phase::refused);
    EXPECT_EQ(server.requestsTo("/article").size(), asked);
}

TEST_F(PeekLayerGui, InSplitViewOnlyTheSelectedPaneShowsTheCard) {
    open();
    auto left = openLinks();
    auto right = openPage(*window, "/links", false);
    state->openSplit(right);
    // openSplit() takes effect on the state; the wait makes sure the right tab is the partner
    // before the selection is set.
    ASSERT_TRUE(runMainLoopUntil([&] { return state->splitTabID() == right->id; }));
    state->selectTab(left);
    // Both panes have to be on screen. Were the right one not shown, the absence of a card in it
    // would prove nothing.
    ASSERT_TRUE(contentViewOf(right));
    focusPage(left);
    altHover(left, 0, "/article");
    ASSERT_TRUE(waitForCard(left, "/article"));
    EXPECT_FALSE(layerOf(right).card());
    // Counts over the whole content area, so a second card in some other view would be noticed as
    // well.
    EXPECT_EQ(descendants<PeekCard>(window->rootView()->contentArea()).size(), 1u);
}

// Loopback previews are never cached in any window; that a private window skips
// the cache for every address is checked on the loader's flags without a window.
TEST_F(PeekLayerGui, APrivateWindowFetchesEveryPeekAgain) {
    open(true);
    auto tab = openLinks();
    focusPage(tab);
    // Taken after the page has loaded and before the first peek, so the difference at the end
    // comes from peeks alone.
    const size_t before = server.requestsTo("/article").size();
    altHover(tab, 0, "/article");
    ASSERT_TRUE(waitForCard(tab, "/article"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state->peek()->state().phase == PeekModel::Phase::loaded; }));
    // Copied by value, because closing the peek clears the link the state holds.
    const HoveredLink link = *state->peekLink();
    state->closePeek();
    // Opened directly from the state, without pointer or Alt. The first peek makes one request and
    // this one another, hence before + 2.
    state->openPeek(link);
    ASSERT_TRUE(runMainLoopUntil([&] { return state->peek()->state().phase == PeekModel::Phase::loaded; }));
    EXPECT_EQ(server.requestsTo("/article").size(), before + 2);
}

TEST_F(PeekLayerGui, TheCardsButtonsOpenABackgroundTabASplitAndCopyTheLink) {
    open();
    auto tab = openLinks();
    const std::string address = server.url("/article");

    // New Tab: behind the page, the page stays selected.
    focusPage(tab);
    altHover(tab, 0, "/article");
    PeekCard* card = waitForCard(tab, "/article");
    ASSERT_TRUE(card);
    // The tests below count from here: one more tab after New Tab, two more after Compare.
    const size_t tabCount = state->tabs().size();
    ASSERT_TRUE(clickAction(*card, "newtab"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state->tabs().size() == tabCount + 1; }));
    EXPECT_EQ(state->selectedTab(), tab);
    const auto& tabs = state->tabs();
    // The new tab is expected directly after the page it came from, not merely somewhere in the
    // list.
    const auto behind = std::ranges::find(tabs, tab) + 1;
    ASSERT_NE(behind, tabs.end());
    EXPECT_EQ((*behind)->url()->absoluteString(), address);
    EXPECT_EQ(state->toast(), "Opened in a background tab");
    EXPECT_FALSE(state->peek());

    // Compare: the link beside the page. This time the peek command opens the
    // card for the link under the pointer.
    ASSERT_TRUE(moveTo(pageOf(*tab), 500, 300));
    // Leaving the link and coming back gives the page a fresh hover to report, since the last
    // click left the pointer on the card.
    ASSERT_TRUE(moveTo(pageOf(*tab), kLinkX + kLinkWidth / 2.0, linkTop(0) + kLinkHeight / 2.0));
    // The command becomes available once the hovered link is known, so this takes the place of the
    // wait in altHover().
    ASSERT_TRUE(runMainLoopUntil([&] { return state->canPerformCommand(CommandID::peekLink); }));
    state->performCommand(CommandID::peekLink);
    card = waitForCard(tab, "/article");
    ASSERT_TRUE(card);
    ASSERT_TRUE(clickAction(*card, "compare"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state->splitTabID().has_value(); }));
    // The address is already open in the background tab, yet Compare adds a tab of its own instead
    // of reusing that one.
    EXPECT_EQ(state->tabs().size(), tabCount + 2);
    EXPECT_EQ(state->splitTab()->url()->absoluteString(), address);

    // Copy Link: the clipboard holds the address.
    ASSERT_TRUE(moveTo(pageOf(*tab), 300, 300));
    ASSERT_TRUE(moveTo(pageOf(*tab), kLinkX + kLinkWidth / 2.0, linkTop(0) + kLinkHeight / 2.0));
    ASSERT_TRUE(runMainLoopUntil([&] { return state->canPerformCommand(CommandID::peekLink); }));
    state->performCommand(CommandID::peekLink);
    card = waitForCard(tab, "/article");
    ASSERT_TRUE(card);
    ASSERT_TRUE(clickAction(*card, "copy"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state->toast() == "Link copied"; }));
    std::string text;
    bool read = false;
    // Reading the clipboard is asynchronous even for text this process put there. The callback
    // fills local variables by reference, so the test has to wait for it before they go out of
    // scope.
    window->window().get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        text = window->window().get_clipboard()->read_text_finish(result);
        read = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return read; }));
    EXPECT_EQ(text, address);
}

TEST_F(PeekLayerGui, ClosingTheTabWhileTheCloseWaitRunsLeavesNothingBehind) {
    open();
    // Opened first, so that a known tab is there to take over the selection when the other one
    // closes.
    auto other = openPage(*window, "/links");
    auto tab = openLinks();
    focusPage(tab);
    altHover(tab, 0, "/article");
    ASSERT_TRUE(waitForCard(tab, "/article"));

    // Off the link onto the empty page: the close wait starts, and the tab goes.
    ASSERT_TRUE(moveTo(pageOf(*tab), 500, 400));
    // Once the hovered link is gone the card is on its way out but its wait has not been sat
    // through, and that is the moment the tab has to be closed.
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->hovered(); }));
    state->closeTab(tab);
    EXPECT_FALSE(state->peek());
    // Waits for the sum of both delays and a margin, so a timer of either kind that survived the
    // tab would have fired by now and its effect would show below.
    letTimePass(PeekHoverRules::linkLeaveDelay + PeekHoverRules::cardLeaveDelay + 100ms);
    EXPECT_FALSE(state->peek());
    EXPECT_EQ(state->selectedTab(), other);
    EXPECT_TRUE(descendants<PeekCard>(window->rootView()->contentArea()).empty());
}

// Takes three pictures in each colour scheme, six in all, with names such as
// peek-card-loaded-dark. The checks only make sure that each card has reached its state before it
// is drawn.
TEST_F(PeekLayerGui, CardsInLightAndDark) {
    open();
    auto tab = openLinks();
    // The style manager is shared by the whole process, so the scheme is put back at the end for
    // the tests that follow.
    AdwStyleManager* style = adw_style_manager_get_default();
    for (auto scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
        adw_style_manager_set_color_scheme(style, scheme);
        const std::string suffix = scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "-dark" : "-light";
        // One picture: the link to hover, the path its peek must have, the file name without
        // suffix, and the condition that tells the card is ready to be drawn.
        struct Shot {
            int row;
            const char* path;
            const char* name;
            std::function<bool(PeekCard&)> ready;
        } shots[] = {
            {0, "/article", "peek-card-loaded",
             [](PeekCard& card) {
                 auto* image = dynamic_cast<RemoteImage*>(
                     Glib::wrap(findWidgetByName(GTK_WIDGET(card.gobj()), "peek-image")));
                 return image && image->showsImage();
             }},
            {2, "/slow", "peek-card-loading", [](PeekCard& card) { return findWidgetByName(GTK_WIDGET(card.gobj()), "peek-loading") != nullptr; }},
        };
        for (auto& shot : shots) {
            SCOPED_TRACE(shot.name);
            // The peek of the previous round is closed and the pointer taken off the links, so
            // each round starts with a new hover.
            state->closePeek();
            ASSERT_TRUE(moveTo(pageOf(*tab), 500, 400));
            focusPage(tab);
            altHover(tab, shot.row, shot.path);
            PeekCard* card = waitForCard(tab, shot.path);
            ASSERT_TRUE(card);
            ASSERT_TRUE(runMainLoopUntil([&] { return shot.ready(*card); }));
            letTimePass(400ms);  // the card's entrance and the image's fade
            screenshot(shot.name + suffix);
        }
        // Refused: a local link on a page standing for a public site.
        state->closePeek();
        ASSERT_TRUE(moveTo(pageOf(*tab), 500, 400));
        auto* view = WEBKIT_WEB_VIEW(pageOf(*tab));
        ASSERT_TRUE(loadHtmlAndWait(view, pageWithLinks({linkRow(0, "local", server.url("/article"), "Local")}),
                                    "https://public.example/"));
        ASSERT_TRUE(runMainLoopUntil([&] { return tab->url() && tab->url()->host() == "public.example"; }));
        focusPage(tab);
        altHover(tab, 0, "/article");
        PeekCard* card = waitForCard(tab, "/article");
        ASSERT_TRUE(card);
        ASSERT_TRUE(runMainLoopUntil([&] { return shows(*card, "Preview not shown"); }));
        letTimePass(400ms);
        screenshot("peek-card-refused" + suffix);
        state->closePeek();
        // Brings back the page with the three links, because the next scheme hovers rows 0 and 2
        // again.
        ASSERT_TRUE(loadAndWait(view, server.url("/links")));
        ASSERT_TRUE(waitForPage(*tab, server.url("/links")));
    }
    adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
}
