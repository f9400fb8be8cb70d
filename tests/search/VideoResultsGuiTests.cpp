/*
 * Drives the player sheet and the video cards in a GTK window with clicks, keys and pointer moves,
 * then checks what came of it. Actions and dismissals are written as strings to the fixture's
 * event list, so a test can compare which callbacks ran and in what order. GTK and WebKit work
 * asynchronously, so steps wait in runMainLoopUntil or waitForFrame before the next check. A sheet
 * is gone after its dismissal, but Shown holds its own reference to the web view, which lets a
 * test examine the emptied player until release() gives it up.
 */
#include "app/RemoteImageLoader.hpp"
#include "design/components/VeruAppearance.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/PixbufImageDecoder.hpp"
#include "platform/webkit/EmbeddedPlayer.hpp"
#include "search/views/VideoCard.hpp"
#include "search/views/VideoPlayerSheet.hpp"
#include "support/LoopbackServer.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/OfflinePlayers.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/gui/TestPictures.hpp"
#include "views/RemoteImage.hpp"

#include <adwaita.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace quarn;
using namespace quarn::test;

namespace {

std::string pngOf(int width, int height, uint32_t rgba) { return pictureBytes(width, height, rgba); }

// Pass nullopt for a video that cannot play in place: its card gets no play button and its sheet
// no player.
VideoResult video(std::optional<std::string> embed = "https://www.youtube-nocookie.com/embed/abc123") {
    VideoResult v;
    v.id = "v1";
    v.url = "https://www.youtube.com/watch?v=abc123";
    v.title = "How red foxes hunt in deep snow";
    v.platform = "youtube";
    v.channel = "Nature Channel";
    v.durationSeconds = 245;
    v.publishedDate = "2024-05-01";
    v.description = "Foxes hear mice under a metre of snow. Slow motion footage of the jump, the dive and the catch.";
    v.embedURL = std::move(embed);
    v.verifiedBy = "test";
    return v;
}

// A results window and the sheets it shows; players never reach the network.
class VideoResultsGui : public ::testing::Test {
protected:
    // Declared first, so it is in place before the other members are built and goes after them.
    OfflinePlayers offline;
    LoopbackServer host;
    // Must stay above the image loader, which is built with it; members are built in this order
    // and destroyed in reverse.
    GlibScheduler scheduler;
    RemoteImageLoader images{scheduler, std::make_shared<PixbufImageDecoder>(PixbufImageDecoder::pictureLimits)};
    // Declared after the image loader because cards in this window are given its address: the
    // window and its cards are destroyed first.
    Gtk::Window window;
    std::vector<std::string> events;

    VideoResultsGui() {
        const std::string thumb = pngOf(320, 180, 0x2f6bffff);
        // The handler keeps its own copy of the picture, since requests come in after the
        // constructor has returned and its local is gone.
        host.get("/thumb.png", [thumb](const httplib::Request&, httplib::Response& res) { res.set_content(thumb, "image/png"); });
        window.set_default_size(1000, 700);
        // Fixes the light look whatever the desktop is set to, until CardScreenshots lets the
        // window follow the system again.
        VeruAppearance::force(window, ColorScheme::light);
    }
    // The destructor's body runs before any member is destroyed, so whatever hiding sets off still
    // finds the loader and the event list alive.
    ~VideoResultsGui() override { window.hide(); }

    // The callbacks append to this fixture's event list, so they are valid for as long as the
    // fixture lives. Any disposition other than current is logged as "open new tab".
    SearchActions actions() {
        SearchActions a;
        a.open = [this](const Url& url, OpenDisposition how) {
            events.push_back(std::string(how == OpenDisposition::current ? "open " : "open new tab ") + url.absoluteString());
        };
        a.share = [this](const Url& url) { events.push_back("share " + url.absoluteString()); };
        return a;
    }

    // A sheet that deletes itself once dismissed; its web view is kept to look at afterwards.
    struct Shown {
        // Not owned, and not to be used once dismissed is true; look up children before closing
        // the sheet.
        VideoPlayerSheet* sheet = nullptr;
        WebKitWebView* view = nullptr;
        bool dismissed = false;
    };
    // Shows a sheet and starts recording its dismissal. The record lives on the heap because the
    // signal handler keeps its address, which stays the same when the unique_ptr is returned or
    // moved.
    std::unique_ptr<Shown> present(const VideoResult& v) {
        auto shown = std::make_unique<Shown>();
        shown->sheet = &VideoPlayerSheet::present(window, v, actions());
        // A sheet without an embed has no player, and view then stays null. Otherwise the added
        // reference keeps the web view alive past the sheet and must be paired with release().
        if (auto* player = shown->sheet->player()) shown->view = WEBKIT_WEB_VIEW(g_object_ref(player->webView()));
        shown->sheet->signalDismissed().connect([this, s = shown.get()] {
            events.push_back("dismissed");
            s->dismissed = true;
        });
        return shown;
    }
    // Does nothing when there was no player, and clearing the pointer makes a second call
    // harmless.
    static void release(Shown& shown) {
        if (shown.view) g_object_unref(shown.view);
        shown.view = nullptr;
    }
    static GtkWidget* named(Shown& shown, const char* name) {
        return findWidgetByName(GTK_WIDGET(shown.sheet->gobj()), name);
    }
    // Needs a sheet with a player. A web view that has not started yet also reports that it is not
    // loading, so the address check is what proves a page was loaded.
    static bool playerLoaded(Shown& shown) {
        return runMainLoopUntil([&] {
            return shown.sheet->get_mapped() && !webkit_web_view_is_loading(shown.view) &&
                   webkit_web_view_get_uri(shown.view) != nullptr;
        });
    }
    // The sheet is gone and its player was emptied.
    static bool closedAndSilenced(Shown& shown) {
        // Looks at the web view alone, as the sheet no longer exists by now. It waits for loading
        // to end too, so that the script runs in the final blank page and not halfway through the
        // change.
        if (!runMainLoopUntil([&] { return shown.dismissed && !webkit_web_view_is_loading(shown.view); })) return false;
        return evaluate(shown.view, "document.querySelectorAll('iframe').length") == "0" &&
               g_strcmp0(webkit_web_view_get_uri(shown.view), "about:blank") == 0;
    }
};

}  // namespace

TEST_F(VideoResultsGui, SheetClosesOnDoneAndEscapeAndSilencesThePlayer) {
    window.present();
    // The three ways out must end the same: one "dismissed" event and an emptied player. The list
    // is cleared in each round so that the events of the last one do not count.
    for (const char* how : {"Done", "Escape", "window close"}) {
        events.clear();
        auto shown = present(video());
        ASSERT_TRUE(playerLoaded(*shown)) << how;
        // Proves there was a frame to begin with; without this, the count of 0 after closing would
        // say nothing.
        EXPECT_EQ(evaluate(shown->view, "document.querySelectorAll('iframe').length"), "1");
        EXPECT_GE(shown->sheet->get_width(), VideoPlayerSheet::kMinimumWidth);
        EXPECT_TRUE(shown->sheet->get_modal());
        EXPECT_EQ(shown->sheet->get_transient_for(), &window);

        if (std::string(how) == "Done")
            ASSERT_TRUE(clickWidget(named(*shown, "video-sheet-done")));
        else if (std::string(how) == "Escape")
            ASSERT_TRUE(pressKeys(shown->sheet->gobj(), "Escape"));
        else
            shown->sheet->close();
        EXPECT_TRUE(closedAndSilenced(*shown)) << how;
        // The whole list is compared, so a path that reports its dismissal twice fails as well.
        EXPECT_EQ(events, std::vector<std::string>{"dismissed"}) << how;
        release(*shown);
    }
}

TEST_F(VideoResultsGui, OpenPageClosesTheSheetBeforeOpening) {
    window.present();
    auto shown = present(video());
    ASSERT_TRUE(playerLoaded(*shown));
    ASSERT_TRUE(clickWidget(named(*shown, "video-sheet-open-page")));
    // Waits for both events before their order is compared; checking after the first would miss
    // the opening.
    ASSERT_TRUE(runMainLoopUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"dismissed", "open https://www.youtube.com/watch?v=abc123"}));
    EXPECT_TRUE(closedAndSilenced(*shown));
    release(*shown);
}

TEST_F(VideoResultsGui, SheetWithoutUsableAddresses) {
    window.present();
    // No page address: neither "Open Page" nor share. An embed that fails the check: an empty black area.
    auto v = video("http://www.youtube-nocookie.com/embed/abc123");
    v.url = "javascript:alert(1)";
    auto shown = present(v);
    // Waits for the sheet to be mapped and not for a loaded player, as neither sheet in this test
    // has a page to load.
    ASSERT_TRUE(runMainLoopUntil([&] { return shown->sheet->get_mapped(); }));
    EXPECT_EQ(named(*shown, "video-sheet-open-page"), nullptr);
    EXPECT_EQ(named(*shown, "video-sheet-share"), nullptr);
    // A refused embed still gives a player object, just one with nothing loaded, while a missing
    // embed gives no player. The address here differs from the default one by http in place of
    // https and by nothing else.
    ASSERT_NE(shown->sheet->player(), nullptr);
    EXPECT_FALSE(shown->sheet->player()->loadedPlayer());
    EXPECT_NE(named(*shown, "video-sheet-player-area"), nullptr);
    shown->sheet->dismiss();
    release(*shown);

    // No embed at all: the header alone.
    shown = present(video(std::nullopt));
    ASSERT_TRUE(runMainLoopUntil([&] { return shown->sheet->get_mapped(); }));
    EXPECT_EQ(shown->sheet->player(), nullptr);
    EXPECT_EQ(named(*shown, "video-sheet-player-area"), nullptr);
    // This result has its normal page address again, so share is back although there is no player.
    EXPECT_NE(named(*shown, "video-sheet-share"), nullptr);
    // No release() is needed here: without a player there was no reference to take.
    shown->sheet->dismiss();
}

TEST_F(VideoResultsGui, SheetScreenshot) {
    window.present();
    auto shown = present(video());
    ASSERT_TRUE(playerLoaded(*shown));
    // A loaded page may not be drawn yet, so a frame has to pass before the picture is taken.
    ASSERT_TRUE(waitForFrame(*shown->sheet));
    saveScreenshot(*shown->sheet, "search-video-player-sheet.png");
    shown->sheet->dismiss();
    release(*shown);
}

TEST_F(VideoResultsGui, CardsOpenPlayAndOfferTheirMenu) {
    auto& column = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    column.set_margin(16);
    // Shared by all three cards, so a play started from the wrong card would show in the count
    // too.
    int plays = 0;
    auto* playable = Gtk::make_managed<VideoCard>(video(), "red fox", actions(), true, [&] { ++plays; }, &images);
    auto* plain = Gtk::make_managed<VideoCard>(video(std::nullopt), "red fox", actions(), true, [&] { ++plays; }, &images);
    auto unusable = video();
    unusable.url = "javascript:alert(1)";
    // Has an embed but no usable page address, which must be enough to take away both opening and
    // the menu.
    auto* dead = Gtk::make_managed<VideoCard>(unusable, "red fox", actions(), false, [&] { ++plays; }, &images);
    for (auto* card : {playable, plain, dead}) column.append(*card);
    window.set_child(column);
    window.present();
    ASSERT_TRUE(waitForFrame(column));

    // The play button appears while the pointer is over a card that can play in place.
    auto* play = findWidgetByName(GTK_WIDGET(playable->gobj()), "video-play");
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(play));
    ASSERT_TRUE(moveTo(GTK_WIDGET(playable->gobj()), 120, 40));
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_visible(play); }));
    ASSERT_TRUE(clickWidget(play));
    // Printing the events on failure shows whether the click landed on the card and opened the
    // page instead.
    ASSERT_TRUE(runMainLoopUntil([&] { return plays == 1; })) << ::testing::PrintToString(events);
    EXPECT_TRUE(events.empty()) << "playing opens nothing";
    ASSERT_TRUE(moveTo(GTK_WIDGET(plain->gobj()), 120, 40));
    // Waits for both sides of the change, since leaving one card and entering the next may arrive
    // as separate events.
    ASSERT_TRUE(runMainLoopUntil([&] { return plain->hovering() && !playable->hovering(); }));
    EXPECT_FALSE(gtk_widget_get_visible(play));
    // A card that cannot play in place has no button at all, not a hidden one.
    EXPECT_EQ(findWidgetByName(GTK_WIDGET(plain->gobj()), "video-play"), nullptr);

    // The title opens the page in the results tab; an unusable address does nothing.
    ASSERT_TRUE(clickWidget(gtk_widget_get_parent(findWidgetByName(GTK_WIDGET(plain->gobj()), "video-title"))));
    ASSERT_TRUE(runMainLoopUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events, std::vector<std::string>{"open https://www.youtube.com/watch?v=abc123"});
    ASSERT_TRUE(clickWidget(findWidgetByName(GTK_WIDGET(dead->gobj()), "video-thumbnail")));
    // There is no event to wait for when nothing should happen, so the pending work is run off and
    // the count must still be 1.
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(events.size(), 1u);

    // Menus: items and separators as offered; none for the unusable address.
    auto titles = [](VideoCard& card) {
        std::vector<std::string> out;
        auto menu = card.menuModel();
        if (!menu) return out;
        // The menu is a list of sections, and a separator is the border between two of them, not
        // an item. A "-" is therefore added before each section but the first: two sections give
        // one "-".
        for (int s = 0; s < menu->get_n_items(); ++s) {
            if (s > 0) out.push_back("-");
            auto section = menu->get_item_link(s, Gio::MenuModel::Link::SECTION);
            for (int i = 0; i < section->get_n_items(); ++i) {
                auto label = section->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
                out.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
            }
        }
        return out;
    };
    EXPECT_EQ(titles(*plain), (std::vector<std::string>{"Open", "Open in New Tab", "-", "Copy Link", "Share…"}));
    EXPECT_EQ(titles(*playable),
              (std::vector<std::string>{"Open", "Open in New Tab", "Preview Here", "-", "Copy Link", "Share…"}));
    EXPECT_TRUE(titles(*dead).empty());

    events.clear();
    // Five actions but three events: preview goes to the play callback, raising plays from 1 to 2,
    // and copy-link goes to the clipboard, which is read back below.
    for (const char* action : {"open", "open-new-tab", "share", "preview", "copy-link"}) playable->activateMenuAction(action);
    EXPECT_EQ(events, (std::vector<std::string>{"open https://www.youtube.com/watch?v=abc123",
                                                "open new tab https://www.youtube.com/watch?v=abc123",
                                                "share https://www.youtube.com/watch?v=abc123"}));
    EXPECT_EQ(plays, 2);
    std::optional<std::string> pasted;
    window.get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        pasted = window.get_clipboard()->read_text_finish(result);
    });
    // The optional is filled when the read finishes. Waiting for it also keeps the local alive
    // until the callback that refers to it has run.
    ASSERT_TRUE(runMainLoopUntil([&] { return pasted.has_value(); }));
    EXPECT_EQ(pasted, "https://www.youtube.com/watch?v=abc123");
}

// A card's width is its column's: asked at any height, the card and its text
// give the width they need at no height limit, so allocating a card never
// searches widths for its wrapped title.
TEST_F(VideoResultsGui, CardWidthsNeverDependOnTheHeightAsked) {
    // The title must be long enough to wrap in both layouts, because width depends on height just
    // for wrapped text.
    auto longTitled = video();
    longTitled.title = "How red foxes hunt in deep snow, hear mice under a metre of it and dive for them; the same "
                  "winter seen again from the den, from the air and from under the snow, slowed down ten times";
    for (bool isList : {true, false}) {
        auto* card = Gtk::make_managed<VideoCard>(longTitled, "fox", actions(), isList, [] {}, &images);
        window.set_child(*card);
        window.present();
        ASSERT_TRUE(waitForFrame(*card));
        Gtk::Widget* title = Glib::wrap(findWidgetByName(GTK_WIDGET(card->gobj()), "video-title"));
        ASSERT_TRUE(title && title->get_parent() && title->get_parent()->get_parent());
        // The title sits in a box of its own inside the text box, hence two steps up; a change to
        // that nesting has to be followed here.
        Gtk::Widget* text = title->get_parent()->get_parent();
        // Laid out as a box with the card's spacing: the text after the thumbnail.
        Gtk::Widget* thumbnail = card->get_first_child();
        ASSERT_TRUE(thumbnail);
        // In a list the text starts 14 pixels to the right of the thumbnail, in a grid 9 pixels
        // below it.
        if (isList) EXPECT_EQ(text->get_allocation().get_x(), thumbnail->get_width() + 14);
        else EXPECT_EQ(text->get_allocation().get_y(), thumbnail->get_height() + 9);
        EXPECT_EQ(title->get_parent()->get_height(), title->get_height());
        EXPECT_GT(title->get_height(), 30) << "the title wraps to two lines";
        for (Gtk::Widget* box : {static_cast<Gtk::Widget*>(card), text}) {
            int minimum = 0, natural = 0, ignored = -1;
            // A height of -1 means no limit and gives the widths to compare with. Baselines have
            // no meaning for a horizontal measure, so both go into one unused variable.
            box->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
            // Runs from far too low for the text up to the height the box really got; in a
            // height-dependent layout a low height would ask for a wider box.
            for (int height : {1, 18, 40, box->get_height()}) {
                int minimumAt = 0, naturalAt = 0;
                box->measure(Gtk::Orientation::HORIZONTAL, height, minimumAt, naturalAt, ignored, ignored);
                EXPECT_EQ(minimumAt, minimum) << (isList ? "list " : "grid ") << G_OBJECT_TYPE_NAME(box->gobj())
                                              << " at height " << height;
                EXPECT_EQ(naturalAt, natural) << (isList ? "list " : "grid ") << G_OBJECT_TYPE_NAME(box->gobj())
                                              << " at height " << height;
            }
        }
    }
}

TEST_F(VideoResultsGui, CardScreenshots) {
    auto thumbed = video();
    // Two of the three cards load a picture from the local server. The third has no thumbnail,
    // duration or description, so the screenshots show the sparse case as well.
    thumbed.thumbnail = host.url("/thumb.png");
    auto other = video(std::nullopt);
    other.title = "Arctic fox: a year on the tundra";
    other.platform = "vimeo";
    other.channel.reset();
    other.durationSeconds = 3725;
    other.thumbnail = host.url("/thumb.png");
    auto third = video();
    third.title = "Urban foxes at night";
    third.platform = "dailymotion";
    third.durationSeconds.reset();
    third.description.reset();
    third.thumbnail.reset();
    for (bool isList : {true, false}) {
        Gtk::Widget* root = nullptr;
        if (isList) {
            auto& column = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
            for (const auto& v : {thumbed, other, third})
                column.append(*Gtk::make_managed<VideoCard>(v, "fox", actions(), true, [] {}, &images));
            root = &column;
        } else {
            auto& grid = *Gtk::make_managed<Gtk::Grid>();
            grid.set_column_spacing(16);
            // Equal columns together with expanding cards give the three cards the same width,
            // whatever their titles need.
            grid.set_column_homogeneous(true);
            int x = 0;
            for (const auto& v : {thumbed, other, third}) {
                auto* card = Gtk::make_managed<VideoCard>(v, "fox", actions(), false, [] {}, &images);
                card->set_hexpand(true);
                grid.attach(*card, x++, 0);
            }
            root = &grid;
        }
        root->set_margin(20);
        window.set_child(*root);
        window.present();
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto pictures = descendants<RemoteImage>(*root);
            // Two is the full count, as the third card has no thumbnail to load.
            return std::count_if(pictures.begin(), pictures.end(), [](RemoteImage* p) { return p->showsImage(); }) == 2;
        }));
        // Drops the light look forced by the fixture; otherwise the scheme set on the style
        // manager below could not show in this window.
        VeruAppearance::followSystem(window);
        AdwStyleManager* style = adw_style_manager_get_default();
        for (auto scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
            adw_style_manager_set_color_scheme(style, scheme);
            // Asks for a redraw of the whole tree, so that the frame waited for next is drawn in
            // the new colours.
            VeruAppearance::queueDrawSubtree(window);
            ASSERT_TRUE(waitForFrame(window));
            // Two layouts times two schemes give four files, such as
            // search-video-cards-list-light.png.
            saveScreenshot(window, std::string("search-video-cards-") + (isList ? "list-" : "grid-") +
                                       (scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "dark" : "light") + ".png");
        }
        // The style manager is shared by the whole process, so the forced scheme would otherwise
        // carry over into the next round and later tests.
        adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
    }
}
