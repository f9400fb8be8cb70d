/*
 * Drives real image tiles and the preview in a GTK window, with pictures fetched from a local
 * server. The fixture plays the results page: it owns the model, the loader and the window, puts
 * the preview over the tiles and writes what the callbacks report into one event list. The tests
 * click, move the pointer or press keys, run the main loop until a state is reached, and then look
 * at the events, the model, the clipboard or the drawn pixels. Loading and input finish in the
 * main loop, so a check that depends on them must come after such a wait.
 */
#include "app/RemoteImageLoader.hpp"
#include "design/components/VeruAppearance.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/PixbufImageDecoder.hpp"
#include "search/SearchContext.hpp"
#include "search/views/ImagePreviewView.hpp"
#include "search/views/ImageTile.hpp"
#include "support/LoopbackServer.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/gui/TestPictures.hpp"
#include "views/RemoteImage.hpp"

#include <adwaita.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;
using Size = SearchPageModel::Size;

namespace {

std::string pictureOf(int width, int height, const char* type, uint32_t rgba) {
    return pictureBytes(width, height, rgba, type);
}

// A loopback image host: PNG and JPEG pictures, a missing one and one that never arrives.
struct ImageHost {
    LoopbackServer server;
    // No handler is registered for /missing.png, and that is what makes the failing tile fail. The
    // pictures differ in size, so a measured size tells which of them was loaded.
    ImageHost() {
        serve("/wide.png", pictureOf(300, 150, "png", 0x3366ffff), "image/png");
        serve("/tall.jpg", pictureOf(120, 240, "jpeg", 0xff8833ff), "image/jpeg");
        serve("/thumb.png", pictureOf(60, 40, "png", 0x33aa66ff), "image/png");
        serve("/full.png", pictureOf(900, 600, "png", 0x22bb88ff), "image/png");
        // Holds the request until the server shuts down, for 60 seconds at most, so the tile is
        // still loading while the test looks at it. The status is set only after that wait.
        server.get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
            server.waitForShutdown(60s);
            res.status = 503;
        });
    }
    void serve(const std::string& path, std::string bytes, const char* type) {
        // The bytes are captured by value because the handler runs long after serve() has
        // returned, and possibly several times. The type is kept as a bare pointer, so it must be
        // a string literal or live as long as the server.
        server.get(path, [bytes, type](const httplib::Request&, httplib::Response& res) { res.set_content(bytes, type); });
    }
};

ImageResult result(std::string id, std::string imageURL) {
    ImageResult r;
    r.id = std::move(id);
    r.imageURL = std::move(imageURL);
    r.imageDomain = "127.0.0.1";
    r.provider = "test";
    return r;
}

// A window standing for the results page: tiles in a row under an overlay
// where the preview goes.
class ImageResultsGui : public ::testing::Test {
protected:
    ImageHost host;
    // Members are built in this order and destroyed in reverse. The loader is built from the
    // scheduler, so it must come after it, and the widgets below go before the loader and the
    // model they use.
    GlibScheduler scheduler;
    RemoteImageLoader loader{scheduler, std::make_shared<PixbufImageDecoder>(PixbufImageDecoder::pictureLimits)};
    std::shared_ptr<SearchPageModel> model = SearchPageModel::create(std::make_shared<SearchContext>());
    Gtk::Window window;
    Gtk::Overlay page;
    Gtk::Box row{Gtk::Orientation::HORIZONTAL, 8};
    // Null while no preview is shown. The widget is managed by GTK and belongs to the overlay, so
    // this pointer must be cleared when the overlay drops it; the tests wait for that null to see
    // a close.
    ImagePreviewView* preview = nullptr;
    // Callbacks append here in the order they run, so comparing the whole list checks order and
    // number as well as content.
    std::vector<std::string> events;

    ImageResultsGui() {
        window.set_default_size(1000, 640);
        row.set_margin(12);
        row.set_valign(Gtk::Align::START);
        page.set_child(row);
        window.set_child(page);
        // A fixed scheme keeps the pixel comparisons independent of the desktop's setting.
        VeruAppearance::force(window, ColorScheme::light);
    }
    ~ImageResultsGui() override { window.hide(); }

    // The requested 160 by 120 puts (80, 60), where the tests move the pointer, at the middle of a
    // tile of that size. The id is copied into the callback, which can run after the caller's
    // image is gone. The row owns the tile, so the reference holds while the tile stays in it.
    ImageTile& addTile(const ImageResult& image) {
        auto* tile = Gtk::make_managed<ImageTile>(image, model, [this, id = image.id] { events.push_back("open " + id); },
                                                  &loader);
        tile->set_size_request(160, 120);
        tile->set_hexpand(false);
        row.append(*tile);
        return *tile;
    }

    SearchActions actions() {
        SearchActions a;
        // The suffix appears if the preview is still up when an address opens, so closing after
        // opening, or not at all, changes the logged text. Dispositions other than current are
        // logged as a new tab.
        a.open = [this](const Url& url, OpenDisposition how) {
            events.push_back(std::string(how == OpenDisposition::current ? "open " : "open new tab ") + url.absoluteString() +
                             (preview ? " (preview shown)" : ""));
        };
        a.saveImage = [this](const ImageResult& image) { events.push_back("save " + image.id); };
        return a;
    }

    // The results page's part: drops the preview when it asks to close.
    ImagePreviewView& openPreview(const ImageResult& image) {
        preview = Gtk::make_managed<ImagePreviewView>(image, model, actions(), [this] {
            // Logged before the null check, so a second request to close shows up as another
            // "close" even though there is nothing left to remove.
            events.push_back("close");
            if (!preview) return;
            page.remove_overlay(*preview);
            preview = nullptr;
        }, &loader);
        page.add_overlay(*preview);
        return *preview;
    }

    // Gives null when no preview is shown, when no widget has that name and when the widget found
    // is not a button. Tests use that null to show that an action is not offered.
    Gtk::Button* button(const char* name) {
        return preview ? dynamic_cast<Gtk::Button*>(Glib::wrap(findWidgetByName(GTK_WIDGET(preview->gobj()), name))) : nullptr;
    }
    // "(none)" for a missing button stays distinct from the empty text of a button without a
    // label.
    std::string buttonText(const char* name) {
        auto* b = button(name);
        if (!b) return "(none)";
        auto labels = descendants<Gtk::Label>(*b);
        return labels.empty() ? "" : std::string(labels.front()->get_text());
    }
    // Turns GTK's asynchronous read into a plain call by running the main loop until the callback
    // has finished. The callback writes to locals by reference, so the function has to wait for it
    // before returning. A failed read still sets done and leaves the result empty.
    std::optional<std::string> clipboardText() {
        std::optional<std::string> text;
        bool done = false;
        window.get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
            try {
                text = window.get_clipboard()->read_text_finish(result);
            } catch (const Glib::Error&) {
            }
            done = true;
        });
        runMainLoopUntil([&] { return done; });
        return text;
    }
};

}  // namespace

TEST_F(ImageResultsGui, TilesMeasureAndReportFailures) {
    auto measured = result("measured", host.server.url("/wide.png"));
    auto given = result("given", host.server.url("/tall.jpg"));
    // Ten times the served 120 by 240, so if this tile were measured after all, the wrong entry
    // would show in the model.
    given.width = 1200, given.height = 2400;
    auto thumbed = result("thumbed", host.server.url("/full.png"));
    thumbed.thumbnailURL = host.server.url("/thumb.png");
    auto missing = result("missing", host.server.url("/missing.png"));
    auto slow = result("slow", host.server.url("/slow.png"));
    model->images = std::vector<ImageResult>{measured, given, thumbed, missing, slow};
    std::vector<ImageTile*> tiles;
    for (const auto& image : model->images.get()) tiles.push_back(&addTile(image));
    window.present();

    // The slow tile is left out of the condition, since its picture does not arrive while the test
    // runs. The missing one is awaited through the model, where its failure is recorded by id.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return tiles[0]->picture().showsImage() && tiles[1]->picture().showsImage() && tiles[2]->picture().showsImage() &&
               model->failedImages.get().contains("missing");
    }));
    // Only the result whose size nothing else tells is measured, at the picture's pixel size.
    EXPECT_EQ(model->measuredSizes.get(), (std::map<std::string, Size>{{"measured", {300, 150}}}));
    // The thumbnail is what the tile shows.
    EXPECT_EQ(tiles[2]->picture().texture()->get_width(), 60);
    // The missing picture leaves the grid; the slow one is still loading and stays.
    EXPECT_EQ(model->failedImages.get(), std::set<std::string>{"missing"});
    std::vector<std::string> visible;
    for (const auto& image : model->visibleImages()) visible.push_back(image.id);
    EXPECT_EQ(visible, (std::vector<std::string>{"measured", "given", "thumbed", "slow"}));
    EXPECT_TRUE(tiles[4]->picture().presenter().isLoading());
    EXPECT_FALSE(tiles[4]->picture().showsImage());

    // The tile's picture as drawn, half way down: its outermost pixel, the one
    // inside it and its middle, all from one rendering (it may still be fading in).
    struct Edge {
        uint32_t outer, inner, middle;
    };
    auto edge = [&](ImageTile& tile) {
        graphene_rect_t r{};
        // Without bounds the three pixels are all zero and therefore equal, so both border checks
        // below come out false and the wait tries again.
        if (!gtk_widget_compute_bounds(GTK_WIDGET(tile.picture().gobj()), GTK_WIDGET(window.gobj()), &r)) return Edge{};
        const WidgetPixels drawn = widgetPixels(window);
        const int x = static_cast<int>(std::lround(r.origin.x)), y = static_cast<int>(r.origin.y + r.size.height / 2);
        // The comparison works because the served picture has a single color: without a border the
        // three samples are equal, and a sample that differs from the middle must lie on the
        // border.
        return Edge{drawn.at(x, y), drawn.at(x + 1, y), drawn.at(static_cast<int>(r.origin.x + r.size.width / 2), y)};
    };
    // A hairline one pixel wide over the picture.
    auto hairline = [&](ImageTile& tile) {
        // Waits for a new frame first, so that the capture shows the tile's present state and not
        // the one before the pointer moved.
        if (!waitForFrame(tile)) return false;
        const Edge e = edge(tile);
        return e.outer != e.middle && e.inner == e.middle;
    };
    EXPECT_TRUE(runMainLoopUntil([&] { return hairline(*tiles[0]); }));

    // The pointer over a tile shows the caption and the accent border, two pixels
    // wide; leaving hides them.
    ASSERT_TRUE(moveTo(GTK_WIDGET(tiles[0]->gobj()), 80, 60));
    ASSERT_TRUE(runMainLoopUntil([&] { return tiles[0]->hovering(); }));
    EXPECT_TRUE(tiles[0]->caption().get_visible());
    EXPECT_EQ(tiles[0]->caption().get_text(), "127.0.0.1");
    // With a border two pixels wide, the sample one pixel further in differs from the middle as
    // well. That tells it from the hairline, where the inner sample equals the middle.
    EXPECT_TRUE(runMainLoopUntil([&] {
        if (!waitForFrame(*tiles[0])) return false;
        const Edge e = edge(*tiles[0]);
        return e.outer != e.middle && e.inner != e.middle;
    }));
    // Moving onto the neighboring tile is how the pointer leaves the first one, so the wait asks
    // for both changes before the caption is checked.
    ASSERT_TRUE(moveTo(GTK_WIDGET(tiles[1]->gobj()), 80, 60));
    ASSERT_TRUE(runMainLoopUntil([&] { return tiles[1]->hovering() && !tiles[0]->hovering(); }));
    EXPECT_FALSE(tiles[0]->caption().get_visible());
    EXPECT_TRUE(runMainLoopUntil([&] { return hairline(*tiles[0]); }));

    // A click opens; a second showing of a measured tile keeps the first measurement.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(tiles[0]->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"open measured"});
    // Overwrites the real 300 by 150 with a size the picture cannot have. If loading it again
    // recorded a size, 300 by 150 would come back and the last check would fail.
    model->recordMeasuredSize("measured", {10, 5});
    // Clearing the address first makes the next call a change of address even though it is the
    // same one as before.
    tiles[0]->picture().setUrl(std::nullopt);
    tiles[0]->picture().setUrl(host.server.url("/wide.png"));
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(model->measuredSizes.get().at("measured"), (Size{10, 5}));
}

TEST_F(ImageResultsGui, PreviewCopiesClosesAndOpens) {
    // The query does not change which handler answers, but it must survive copying, so a shortened
    // address would be noticed on the clipboard.
    auto image = result("fox", host.server.url("/full.png") + "?size=large");
    image.thumbnailURL = host.server.url("/thumb.png");
    image.sourceURL = "https://wiki.example/Fox";
    image.sourceTitle = "Red fox";
    image.description = "A red fox in the snow";
    image.sourceDomain = "wiki.example";
    image.author = "A. Photographer";
    window.present();

    // Copy URL puts exactly the image address on the clipboard and says so until the preview goes.
    openPreview(image);
    ASSERT_TRUE(runMainLoopUntil([&] { return preview && preview->fullImage().showsImage(); }));
    // The size comes from the full picture, not from the 60 by 40 thumbnail, and it is stored
    // although a tile with a thumbnail records nothing.
    EXPECT_EQ(model->measuredSizes.get().at("fox"), (Size{900, 600}));
    EXPECT_EQ(buttonText("image-preview-copy"), "Copy URL");
    ASSERT_TRUE(clickWidget(GTK_WIDGET(button("image-preview-copy")->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return preview->copied(); }));
    EXPECT_EQ(clipboardText(), image.imageURL);
    EXPECT_EQ(buttonText("image-preview-copy"), "Copied");
    // Save leaves the preview open.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(button("image-preview-save")->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"save fox"});
    EXPECT_TRUE(preview);

    // A click in the panel does nothing; on the backdrop it closes.
    events.clear();
    // The point has to lie inside the panel and away from its buttons, or the click would do
    // something of its own.
    ASSERT_TRUE(clickAt(GTK_WIDGET(preview->panel().gobj()), 200, 200));
    ASSERT_TRUE(runPendingWork());
    EXPECT_TRUE(events.empty());
    // A point close to the backdrop's corner, outside the panel that covers its middle.
    ASSERT_TRUE(clickAt(GTK_WIDGET(preview->backdrop().gobj()), 12, 12));
    ASSERT_TRUE(runMainLoopUntil([&] { return preview == nullptr; }));
    EXPECT_EQ(events, std::vector<std::string>{"close"});

    // Opened again: "Copy URL" again. Escape closes.
    events.clear();
    openPreview(image);
    ASSERT_TRUE(runMainLoopUntil([&] { return preview->get_mapped(); }));
    EXPECT_EQ(buttonText("image-preview-copy"), "Copy URL");
    ASSERT_TRUE(waitForFrame(*preview));
    // The key goes to the window and nothing in the preview has been clicked, so the preview must
    // react to Escape without help. The waits before it make sure the preview is mapped and drawn.
    ASSERT_TRUE(pressKeys(window.gobj(), "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return preview == nullptr; }));
    EXPECT_EQ(events, std::vector<std::string>{"close"});

    // The close button.
    events.clear();
    openPreview(image);
    ASSERT_TRUE(runMainLoopUntil([&] { return preview->get_mapped(); }));
    ASSERT_TRUE(clickWidget(findWidgetByName(GTK_WIDGET(preview->gobj()), "image-preview-close")));
    ASSERT_TRUE(runMainLoopUntil([&] { return preview == nullptr; }));
    EXPECT_EQ(events, std::vector<std::string>{"close"});

    // The two open buttons close first, then open.
    const std::pair<const char*, std::string> openers[] = {
        {"image-preview-open-source", "open https://wiki.example/Fox"},
        {"image-preview-open-image", "open new tab " + Url::parse(image.imageURL)->absoluteString()}};
    for (const auto& [name, opened] : openers) {
        events.clear();
        openPreview(image);
        ASSERT_TRUE(runMainLoopUntil([&] { return preview->get_mapped(); }));
        ASSERT_TRUE(clickWidget(GTK_WIDGET(button(name)->gobj())));
        // Waiting for two events covers both steps. The exact comparison then requires "close" to
        // come first and the open entry to lack the suffix for a preview still shown.
        ASSERT_TRUE(runMainLoopUntil([&] { return events.size() == 2; }));
        EXPECT_EQ(events, (std::vector<std::string>{"close", opened})) << name;
    }
}

TEST_F(ImageResultsGui, PreviewShowsOnlyUsableActions) {
    // Neither address is usable: the javascript: source removes the source button, and the data:
    // image removes the open, copy, save and share buttons with it.
    auto image = result("bare", "data:image/png;base64,AAAA");
    image.sourceURL = "javascript:alert(1)";
    image.license = "CC BY 4.0";
    window.present();
    openPreview(image);
    ASSERT_TRUE(runMainLoopUntil([&] { return preview->get_mapped(); }));
    for (const char* name : {"image-preview-open-source", "image-preview-open-image", "image-preview-copy",
                             "image-preview-save", "image-preview-share"})
        EXPECT_EQ(button(name), nullptr) << name;
    // A license replaces the copyright notice.
    EXPECT_EQ(findWidgetByName(GTK_WIDGET(preview->gobj()), "image-preview-notice"), nullptr);

    // Share opens the share popover at its button.
    auto shared = result("shared", host.server.url("/full.png"));
    // The first preview is not closed here. The pointer moves on to the new one, and the lookups
    // below start from that pointer, so they do not find widgets of the first.
    openPreview(shared);
    ASSERT_TRUE(runMainLoopUntil([&] { return preview->get_mapped(); }));
    EXPECT_NE(findWidgetByName(GTK_WIDGET(preview->gobj()), "image-preview-notice"), nullptr);
    auto* share = button("image-preview-share");
    ASSERT_TRUE(share);
    ASSERT_TRUE(clickWidget(GTK_WIDGET(share->gobj())));
    GtkWidget* popover = nullptr;
    // The assignment inside the condition is intended: it ends the wait and keeps the popover
    // found. The search starts at the share button, so the popover must be attached to it.
    ASSERT_TRUE(runMainLoopUntil([&] { return (popover = findWidgetByName(GTK_WIDGET(share->gobj()), "share-popover")); }));
    EXPECT_TRUE(gtk_widget_get_visible(popover));
}

TEST_F(ImageResultsGui, Screenshots) {
    auto image = result("fox", host.server.url("/full.png"));
    image.thumbnailURL = host.server.url("/thumb.png");
    image.sourceURL = "https://wiki.example/Fox";
    image.sourceTitle = "Red fox (Vulpes vulpes) hunting in fresh snow";
    image.description = "A red fox listens for mice under the snow before it pounces.";
    image.sourceDomain = "wiki.example";
    image.author = "A. Photographer";
    // The same size the full picture has, so the size row is there from the start and does not
    // change when the picture arrives.
    model->recordMeasuredSize("fox", {900, 600});
    for (int i = 0; i < 4; ++i) addTile(result("t" + std::to_string(i), host.server.url(i % 2 ? "/tall.jpg" : "/wide.png")));
    window.present();
    openPreview(image);
    // Waits for the full picture, so the screenshots do not catch the preview with the thumbnail
    // alone.
    ASSERT_TRUE(runMainLoopUntil([&] { return preview->fullImage().showsImage(); }));
    // The desktop's light and dark styles, as the application follows them.
    VeruAppearance::followSystem(window);
    AdwStyleManager* style = adw_style_manager_get_default();
    for (auto scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
        adw_style_manager_set_color_scheme(style, scheme);
        // The whole subtree is redrawn and a frame awaited before saving, since the picture could
        // otherwise still show the former scheme.
        VeruAppearance::queueDrawSubtree(window);
        ASSERT_TRUE(waitForFrame(window));
        saveScreenshot(window, std::string("search-image-preview-") +
                                   (scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "dark" : "light") + ".png");
    }
    // The style manager is shared by the whole process, so a forced dark scheme would carry over
    // into later tests.
    adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
}
