#include "design/components/VeruAppearance.hpp"
#include "platform/webkit/EmbeddedPlayer.hpp"
#include "search/views/VideoPlayerSheet.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/OfflinePlayers.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "support/gui/WidgetLookup.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace quarn;
using namespace quarn::test;

namespace {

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
    OfflinePlayers offline;
    Gtk::Window window;
    std::vector<std::string> events;

    VideoResultsGui() {
        window.set_default_size(1000, 700);
        VeruAppearance::force(window, ColorScheme::light);
    }
    ~VideoResultsGui() override { window.hide(); }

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
        VideoPlayerSheet* sheet = nullptr;
        WebKitWebView* view = nullptr;
        bool dismissed = false;
    };
    std::unique_ptr<Shown> present(const VideoResult& v) {
        auto shown = std::make_unique<Shown>();
        shown->sheet = &VideoPlayerSheet::present(window, v, actions());
        if (auto* player = shown->sheet->player()) shown->view = WEBKIT_WEB_VIEW(g_object_ref(player->webView()));
        shown->sheet->signalDismissed().connect([this, s = shown.get()] {
            events.push_back("dismissed");
            s->dismissed = true;
        });
        return shown;
    }
    static void release(Shown& shown) {
        if (shown.view) g_object_unref(shown.view);
        shown.view = nullptr;
    }
    static GtkWidget* named(Shown& shown, const char* name) {
        return findWidgetByName(GTK_WIDGET(shown.sheet->gobj()), name);
    }
    static bool playerLoaded(Shown& shown) {
        return runMainLoopUntil([&] {
            return shown.sheet->get_mapped() && !webkit_web_view_is_loading(shown.view) &&
                   webkit_web_view_get_uri(shown.view) != nullptr;
        });
    }
    // The sheet is gone and its player was emptied.
    static bool closedAndSilenced(Shown& shown) {
        if (!runMainLoopUntil([&] { return shown.dismissed && !webkit_web_view_is_loading(shown.view); })) return false;
        return evaluate(shown.view, "document.querySelectorAll('iframe').length") == "0" &&
               g_strcmp0(webkit_web_view_get_uri(shown.view), "about:blank") == 0;
    }
};

}  // namespace

TEST_F(VideoResultsGui, SheetClosesOnDoneAndEscapeAndSilencesThePlayer) {
    window.present();
    for (const char* how : {"Done", "Escape", "window close"}) {
        events.clear();
        auto shown = present(video());
        ASSERT_TRUE(playerLoaded(*shown)) << how;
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
        EXPECT_EQ(events, std::vector<std::string>{"dismissed"}) << how;
        release(*shown);
    }
}

TEST_F(VideoResultsGui, OpenPageClosesTheSheetBeforeOpening) {
    window.present();
    auto shown = present(video());
    ASSERT_TRUE(playerLoaded(*shown));
    ASSERT_TRUE(clickWidget(named(*shown, "video-sheet-open-page")));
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
    ASSERT_TRUE(runMainLoopUntil([&] { return shown->sheet->get_mapped(); }));
    EXPECT_EQ(named(*shown, "video-sheet-open-page"), nullptr);
    EXPECT_EQ(named(*shown, "video-sheet-share"), nullptr);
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
    EXPECT_NE(named(*shown, "video-sheet-share"), nullptr);
    shown->sheet->dismiss();
}

TEST_F(VideoResultsGui, SheetScreenshot) {
    window.present();
    auto shown = present(video());
    ASSERT_TRUE(playerLoaded(*shown));
    ASSERT_TRUE(waitForFrame(*shown->sheet));
    saveScreenshot(*shown->sheet, "search-video-player-sheet.png");
    shown->sheet->dismiss();
    release(*shown);
}
