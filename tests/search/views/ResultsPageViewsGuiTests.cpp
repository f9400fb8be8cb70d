/*
 * Puts the results page's widgets in a real GTK window and checks their text, geometry,
 * accessibility, pixels and reaction to input. Each test builds managed widgets, hangs them in the
 * fixture's box and calls show(), because sizes, text layouts and click positions exist only once
 * a frame has been laid out. Input travels through the main loop, so the tests click, wait for a
 * condition and then look, or drain pending work where nothing should happen. Callbacks write into
 * test locals, such as the call list of RecordedActions, which the test reads back. The layout
 * tests run the arrangement functions again on the same numbers and compare the results with the
 * bounds GTK gave the children.
 */
#include "app/RemoteImageLoader.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruMessagePanel.hpp"
#include "design/components/VeruRoot.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruTextBlock.hpp"
#include "design/components/VeruTintedText.hpp"
#include "design/components/VeruWidgets.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/PixbufImageDecoder.hpp"
#include "search/ResultArrangement.hpp"
#include "search/views/AnswerCard.hpp"
#include "search/views/AspectRatioBin.hpp"
#include "search/views/FilterChip.hpp"
#include "search/views/FlowLayout.hpp"
#include "search/views/HighlightedText.hpp"
#include "search/views/MasonryLayout.hpp"
#include "search/views/ModeTab.hpp"
#include "search/views/SearchEmptyView.hpp"
#include "search/views/SearchErrorView.hpp"
#include "search/views/WebResultRow.hpp"
#include "support/LoopbackServer.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/gui/TestPictures.hpp"
#include "views/RemoteImage.hpp"
#include "views/SiteIcon.hpp"

#include <adwaita.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cmath>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// A window of widgets under test, with the design system's style sheet.
class ResultsViewsGui : public ::testing::Test {
protected:
    // GoogleTest calls this once before it constructs the first fixture of the suite, so the
    // variable is set before the window and box members below exist.
    static void SetUpTestSuite() {
        // Accessible states are kept only by a test AT context, chosen when the
        // process makes its first widget.
        g_setenv("GTK_A11Y", "test", TRUE);
    }

    Gtk::Window window;
    // The window is declared first, so the box is destroyed before it. Widgets that tests create
    // with make_managed belong to the container they are appended to and need no cleanup of their
    // own.
    Gtk::Box box{Gtk::Orientation::VERTICAL, 16};

    // Only prepares the window and does not present it, so a test can still fill the box and
    // change the default size before calling show().
    ResultsViewsGui() {
        VeruStyleProvider::install();
        VeruRoot::install(window);
        box.set_margin(24);
        window.set_child(box);
        window.set_default_size(640, 480);
    }
    ~ResultsViewsGui() override { window.hide(); }

    // An ASSERT returns from the function it stands in, so a missed frame ends show() and marks
    // the test failed, but the test body goes on.
    void show() {
        window.present();
        ASSERT_TRUE(waitForFrame(window));
    }
};

// The texts of every label and tinted text under `root`, in tree order.
std::vector<std::string> textsIn(Gtk::Widget& root) {
    // The order matters, since callers compare the whole vector. Labels and text blocks with their
    // own visible flag off are left out; tinted texts are taken whatever their flag says.
    std::vector<std::string> texts;
    for (Gtk::Widget* w : descendants<Gtk::Widget>(root)) {
        if (auto* label = dynamic_cast<Gtk::Label*>(w); label && label->get_visible()) texts.push_back(label->get_text());
        if (auto* tinted = dynamic_cast<VeruTintedText*>(w)) texts.push_back(tinted->text());
        if (auto* block = dynamic_cast<VeruTextBlock*>(w); block && block->get_visible()) texts.push_back(block->text());
    }
    return texts;
}

// Counts the lines of the layout as it stands now, after wrapping and any line limit, so a frame
// must have passed since the last change to the label.
int shownLines(Gtk::Label& label) { return pango_layout_get_line_count(gtk_label_get_layout(label.gobj())); }

std::string pngOf(int width, int height) { return pictureBytes(width, height, 0xcc3322ff, "png", true); }

// Actions that write down what they were asked.
struct RecordedActions {
    // The callbacks made below hold a pointer to this object, so it must stay alive and in place
    // for as long as one of them may run. Tests clear the list between steps to tell the calls of
    // one step from those of the one before.
    std::vector<std::string> calls;

    SearchActions actions(bool withReadingList = true) {
        SearchActions a;
        // The disposition's numeric value is the index into the names, so their order has to
        // follow the enumerators: 0 current, 1 newTab, 2 backgroundTab.
        a.open = [this](const Url& u, OpenDisposition d) {
            static const char* names[] = {"current", "newTab", "backgroundTab"};
            calls.push_back(std::string("open ") + names[static_cast<int>(d)] + " " + u.absoluteString());
        };
        a.share = [this](const Url& u) { calls.push_back("share " + u.absoluteString()); };
        // When this is skipped the callback stays an empty function, which is how the menu test
        // sets up a private window's row and expects no reading list entry.
        if (withReadingList)
            a.addToReadingList = [this](const std::string& t, const Url& u) {
                calls.push_back("read " + t + " | " + u.absoluteString());
            };
        return a;
    }
};

// The values are picked for their edge cases: the title holds markup and an entity that must show
// as typed, the host has a capital letter that parsing lowers, and the address has a query and a
// fragment that the breadcrumb drops but opening keeps.
WebResult sampleResult() {
    WebResult r;
    r.title = "Black holes <b>explained</b> &amp; more";
    r.url = "https://Science.example/space/black-holes?ref=search#top";
    r.domain = "science.example";
    r.snippet = "A black hole is a region of spacetime where gravity is so strong that nothing escapes.";
    r.publishedDate = "2024-05-01 10:00:00";
    return r;
}

// The menu entry of the open popover with this title.
Gtk::Widget* menuEntry(Gtk::PopoverMenu& menu, const std::string& title) {
    // A label counts only when it is drawable, meaning visible and mapped. Entries of a menu that
    // is closed or still opening are therefore not found, which lets callers use this function as
    // a wait condition.
    for (Gtk::Label* label : descendants<Gtk::Label>(menu))
        if (std::string(label->get_text()) == title && label->is_drawable()) return label;
    return nullptr;
}

std::string clipboardText(Gtk::Widget& widget) {
    // Turns the asynchronous read into a blocking one by running the main loop until the callback
    // has filled `text`. The callback refers to locals of this function, so the wait has to come
    // before the return.
    std::optional<std::string> text;
    auto clipboard = widget.get_clipboard();
    clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            text = std::string(clipboard->read_text_finish(result));
        } catch (const Glib::Error&) {
            // A failed read also sets the text, so the wait below ends at once and the caller's
            // comparison shows what happened.
            text = "(unreadable)";
        }
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return text.has_value(); }));
    return text.value_or("");
}

}  // namespace

TEST_F(ResultsViewsGui, AnswerCardFoldsLongAnswersToFiveLines) {
    // The sentence has 58 characters, so the loop stops after 16 copies at 928, well past the 380
    // characters that the other card shows whole.
    std::string longText;
    while (longText.size() < 900) longText += "Stars collapse under their own gravity when fusion stops. ";
    std::string shortText(380, 'x');
    // Puts a space at 40, 81, 122 and so on up to 368, which cuts the text into words of at most
    // 40 letters so that the label has places to wrap.
    for (size_t i = 40; i < shortText.size(); i += 41) shortText[i] = ' ';

    auto* longCard = Gtk::make_managed<AnswerCard>(SearchAnswer{longText, "provider"}, "stars");
    auto* shortCard = Gtk::make_managed<AnswerCard>(SearchAnswer{shortText, "provider"}, "stars");
    box.append(*longCard);
    box.append(*shortCard);
    show();

    EXPECT_EQ(shortCard->moreButton(), nullptr);  // 380 characters: shown whole
    EXPECT_TRUE(shortCard->answerText().get_selectable());
    ASSERT_NE(longCard->moreButton(), nullptr);
    EXPECT_EQ(textsIn(*longCard->moreButton()), std::vector<std::string>{"More"});
    EXPECT_EQ(shownLines(longCard->answerText()), 5);
    EXPECT_EQ(std::string(longCard->answerText().get_text()), longText);  // the whole text, only folded

    ASSERT_TRUE(clickWidget(GTK_WIDGET(longCard->moreButton()->gobj())));
    // The click is handled in the main loop, so the state is awaited first. The extra frame after
    // it gives the label its new layout; counting lines sooner would read the folded one.
    ASSERT_TRUE(runMainLoopUntil([&] { return longCard->isExpanded(); }));
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_GT(shownLines(longCard->answerText()), 5);
    EXPECT_EQ(textsIn(*longCard->moreButton()), std::vector<std::string>{"Less"});

    // The second click has to bring back both the five lines and the caption, which shows that
    // folding works in both directions on the same card.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(longCard->moreButton()->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return !longCard->isExpanded(); }));
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_EQ(shownLines(longCard->answerText()), 5);
    EXPECT_EQ(textsIn(*longCard->moreButton()), std::vector<std::string>{"More"});

    // Answers are data: markup in them shows as typed.
    auto* markup = Gtk::make_managed<AnswerCard>(SearchAnswer{"<i>a</i> &amp; b", "p"}, "a");
    // This card joins a window that is already showing, so it needs a frame of its own before it
    // is examined.
    box.append(*markup);
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_EQ(std::string(markup->answerText().get_text()), "<i>a</i> &amp; b");
    EXPECT_FALSE(markup->answerText().get_use_markup());
}

TEST_F(ResultsViewsGui, ModeTabsShowAndExposeTheSelectedKind) {
    std::vector<SearchKind> clicked;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    std::vector<ModeTab*> tabs;
    // The kinds are in the same order as the names and titles arrays below, which are read with
    // the same index. Only the web tab starts selected.
    for (SearchKind kind : {SearchKind::web, SearchKind::images, SearchKind::videos}) {
        tabs.push_back(Gtk::make_managed<ModeTab>(kind, kind == SearchKind::web, [&clicked, kind] { clicked.push_back(kind); }));
        row->append(*tabs.back());
    }
    auto* active = Gtk::make_managed<FilterChip>("Past week", "calendar", true);
    auto* idle = Gtk::make_managed<FilterChip>("Any source", "play.rectangle", false);
    row->append(*active);
    row->append(*idle);
    box.append(*row);
    show();

    const char* names[] = {"search-tab-web", "search-tab-images", "search-tab-videos"};
    const char* titles[] = {"All", "Images", "Videos"};
    for (size_t i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(findWidgetByName(GTK_WIDGET(box.gobj()), names[i]), GTK_WIDGET(tabs[i]->gobj()));
        EXPECT_EQ(tabs[i]->titleText().text(), titles[i]);
        EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(tabs[i]->gobj()), GTK_ACCESSIBLE_ROLE_BUTTON));
    }
    // GTK's test function returns null when the state matches and otherwise a newly allocated
    // description of the mismatch. The caller owns that string, and g_free accepts null, so one
    // call covers both outcomes.
    auto exposesSelected = [](ModeTab& tab, bool selected) {
        char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(tab.gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                                                         selected ? TRUE : FALSE);
        const bool matches = mismatch == nullptr;
        g_free(mismatch);
        return matches;
    };
    // Weight, colour and accessible state have to agree, so a tab that changes its looks without
    // telling assistive technology fails, and so does the reverse.
    auto looksSelected = [&](ModeTab& tab) {
        return tab.titleText().font().weight == VeruText::semibold && tab.titleText().color() == Veru::accent &&
               exposesSelected(tab, true);
    };
    auto looksPlain = [&](ModeTab& tab) {
        return tab.titleText().font().weight == VeruText::regular && tab.titleText().color() == Veru::secondary &&
               exposesSelected(tab, false);
    };
    EXPECT_TRUE(looksSelected(*tabs[0]));
    EXPECT_TRUE(looksPlain(*tabs[1]));
    EXPECT_TRUE(looksPlain(*tabs[2]));

    // A click runs the tab's action; the page then moves the selection.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(tabs[2]->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return !clicked.empty(); }));
    EXPECT_EQ(clicked, std::vector<SearchKind>{SearchKind::videos});
    // Both tabs are set by hand, the old one off and the new one on, because each tab holds its
    // own selected flag.
    tabs[0]->setSelected(false);
    tabs[2]->setSelected(true);
    EXPECT_TRUE(looksPlain(*tabs[0]));
    EXPECT_TRUE(looksSelected(*tabs[2]));

    EXPECT_EQ(active->foreground(), Veru::accent);
    EXPECT_EQ(active->border(), Veru::accent.opacity(0.5));
    EXPECT_EQ(idle->foreground(), Veru::secondary);
    EXPECT_EQ(idle->border(), Veru::hairline);
    EXPECT_EQ(active->caption().text(), "Past week");
}

TEST_F(ResultsViewsGui, WebResultRowShowsTheResultAndOpensItsTitle) {
    LoopbackServer server;
    const std::string png = pngOf(16, 16);
    // The handler keeps its own copy of the bytes, since the HTTP library runs handlers on its own
    // threads.
    server.get("/favicon.png", [png](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
    GlibScheduler scheduler;
    // The loader is declared after the scheduler it is built with, so it is destroyed first.
    RemoteImageLoader loader(scheduler, std::make_shared<PixbufImageDecoder>(PixbufImageDecoder::pictureLimits));

    RecordedActions recorded;
    WebResult result = sampleResult();
    result.favicon = server.url("/favicon.png");
    // A fixed time, 3 May 2024 at 10:00, keeps the relative date independent of the day the test
    // runs. The sample was published on 1 May at 10:00, hence the "2 days ago" expected below.
    const Date now = std::chrono::sys_days(std::chrono::year(2024) / 5 / 3) + 10h;
    auto* row = Gtk::make_managed<WebResultRow>(result, "black hole", false, recorded.actions(), now, &loader);
    // The same result without its optional parts shows what the row does when they are missing. It
    // also gives the pointer a place to rest outside the first row in the hover steps.
    WebResult bare = sampleResult();
    bare.snippet.clear();
    bare.publishedDate.reset();
    bare.favicon = "not an address";
    auto* bareRow = Gtk::make_managed<WebResultRow>(bare, "black hole", false, recorded.actions(), now, &loader);
    box.append(*row);
    box.append(*bareRow);
    show();

    EXPECT_EQ(findWidgetByName(GTK_WIDGET(box.gobj()), "web-result"), GTK_WIDGET(row->gobj()));
    EXPECT_EQ(std::string(row->domainLabel().get_text()), "science.example");
    EXPECT_EQ(std::string(row->breadcrumbLabel().get_text()), "science.example \u203A space \u203A black-holes");
    EXPECT_EQ(row->breadcrumbLabel().get_ellipsize(), Pango::EllipsizeMode::MIDDLE);
    EXPECT_EQ(std::string(row->title().get_text()), result.title);
    ASSERT_NE(row->snippet(), nullptr);
    EXPECT_TRUE(std::string(row->snippet()->get_text()).starts_with("2 days ago \u2014 A black hole is"));
    EXPECT_EQ(bareRow->snippet(), nullptr);  // no snippet and no date: no line

    // The favicon comes from its address; an unparsable one leaves the lettered tile.
    ASSERT_TRUE(runMainLoopUntil([&] { return row->siteIcon().showsImage(); }, 10s));
    // One request in total: the first row asked once, and the second row, whose favicon is not an
    // address, asked for nothing.
    EXPECT_EQ(server.requestsTo("/favicon.png").size(), 1u);
    // That an image stays away cannot be waited for, so the pending work is run first to give a
    // wrong load the chance to show itself.
    ASSERT_TRUE(runPendingWork());
    EXPECT_FALSE(bareRow->siteIcon().showsImage());

    // Accessibility: the title is a link, the row one labelled group.
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(row->titleButton().gobj()), GTK_ACCESSIBLE_ROLE_LINK));
    const std::string label = result.title + ", science.example";
    // A null result means the property matches. The message is streamed only when the expectation
    // fails, and the pointer is then not null.
    char* labelError = gtk_test_accessible_check_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                          label.c_str());
    EXPECT_EQ(labelError, nullptr) << labelError;
    g_free(labelError);
    // The description is the bare snippet, without the "2 days ago" prefix that the visible line
    // carries.
    char* hintError = gtk_test_accessible_check_property(GTK_ACCESSIBLE(row->gobj()),
                                                         GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, result.snippet.c_str());
    EXPECT_EQ(hintError, nullptr) << hintError;
    g_free(hintError);

    // Hovering underlines the title; leaving takes the underline away. The
    // pointer starts off the row, wherever an earlier test left it.
    ASSERT_TRUE(moveTo(GTK_WIDGET(bareRow->gobj()), 30, 10));
    ASSERT_TRUE(runMainLoopUntil([&] { return !row->isHovering(); }));
    EXPECT_FALSE(row->title().isUnderlined());
    // The checks above made sure that the row starts without hover, so the change seen here comes
    // from this move. The move after it leaves the row by entering its neighbour.
    ASSERT_TRUE(moveTo(GTK_WIDGET(row->gobj()), 30, 10));
    ASSERT_TRUE(runMainLoopUntil([&] { return row->isHovering(); }));
    EXPECT_TRUE(row->title().isUnderlined());
    ASSERT_TRUE(moveTo(GTK_WIDGET(bareRow->gobj()), 30, 10));
    ASSERT_TRUE(runMainLoopUntil([&] { return !row->isHovering(); }));
    EXPECT_FALSE(row->title().isUnderlined());

    // Clicking the title opens the parsed address in the results tab.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(row->title().gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return !recorded.calls.empty(); }));
    // The host comes out in lower case because the address went through Url, while the query and
    // fragment survive, unlike in the breadcrumb.
    EXPECT_EQ(recorded.calls,
              std::vector<std::string>{"open current https://science.example/space/black-holes?ref=search#top"});
}

// The highlight is drawn outside the row's own area, which no size or property reveals, so this
// test compares rendered pixels before and after selection. The box's margin of 24 leaves room in
// the window for the points sampled beside the row.
TEST_F(ResultsViewsGui, WebResultRowSelectionHighlightReachesBeyondTheRow) {
    RecordedActions recorded;
    auto* row = Gtk::make_managed<WebResultRow>(sampleResult(), "", false, recorded.actions());
    box.append(*row);
    show();
    const int height = row->get_height();
    const int width = row->get_width();

    // Reads the window's pixel at a point of the row, by rendering the window as it is.
    auto pixelAt = [&](double x, double y) {
        graphene_point_t at;
        const graphene_point_t local = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        // Converts from the row's coordinates to the window's. Negative values, or values past the
        // row's size, are allowed and name points outside the row.
        EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(row->gobj()), GTK_WIDGET(window.gobj()), &local, &at));
        auto paintable = Gtk::WidgetPaintable::create(window);
        auto snapshot = Gtk::Snapshot::create();
        paintable->snapshot(snapshot, window.get_width(), window.get_height());
        // gtk_snapshot_free_to_node consumes a reference, while the C++ wrapper will release its
        // own later. The extra g_object_ref pays for the first; without it the snapshot would be
        // released twice.
        GskRenderNode* node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot->gobj())));
        const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(window.get_width()),
                                                            static_cast<float>(window.get_height()));
        // The viewport starts at 0, 0 and has the window's size, so one texture pixel stands for
        // one window unit and `at` can be used directly as a pixel position.
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window.gobj())), node, &viewport);
        const int w = gdk_texture_get_width(texture);
        // The download writes four bytes per pixel in rows of w * 4 bytes, and the buffer and the
        // offset below both rely on that. In a texture 640 wide, the point (20, 50) starts at byte
        // (50 * 640 + 20) * 4 = 128080.
        std::vector<guchar> pixels(static_cast<size_t>(w) * gdk_texture_get_height(texture) * 4);
        gdk_texture_download(texture, pixels.data(), static_cast<size_t>(w) * 4);
        const size_t offset = (static_cast<size_t>(std::lround(at.y)) * w + static_cast<size_t>(std::lround(at.x))) * 4;
        // Packs the first three bytes of the pixel and leaves out the fourth. The values are only
        // compared with each other, so the order of the colour channels does not matter.
        const uint32_t value = pixels[offset] | pixels[offset + 1] << 8 | pixels[offset + 2] << 16;
        // The texture and the node were both handed over with ownership, so each call of this
        // lambda has to release them.
        g_object_unref(texture);
        gsk_render_node_unref(node);
        return value;
    };
    // Points outside the row: 4 left of it, 4 below it; and 12 left of it, beyond the highlight.
    const uint32_t leftBefore = pixelAt(-4, height / 2.0), belowBefore = pixelAt(width / 2.0, height + 4),
                   farBefore = pixelAt(-12, height / 2.0);
    // The three reference pixels must be read before this line, because they stand for the
    // unselected look.
    row->setSelected(true);
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_EQ(row->get_height(), height);  // the row keeps its size
    EXPECT_NE(pixelAt(-4, height / 2.0), leftBefore);
    EXPECT_NE(pixelAt(width / 2.0, height + 4), belowBefore);
    // Together with the changed pixel at 4, this bounds the highlight on the left: it covers the
    // point 4 units out and leaves the one 12 units out as it was.
    EXPECT_EQ(pixelAt(-12, height / 2.0), farBefore);
}

TEST_F(ResultsViewsGui, WebResultMenuRunsEachCommand) {
    RecordedActions recorded;
    WebResult result = sampleResult();
    result.url = "https://example.org/a%20b?q=1";
    auto* row = Gtk::make_managed<WebResultRow>(result, "", false, recorded.actions());
    // Same result, but with actions that lack the reading list callback; this is the row that
    // stands for a private window.
    auto* privateRow = Gtk::make_managed<WebResultRow>(result, "", false, recorded.actions(false));
    WebResult broken = sampleResult();
    broken.url = "javascript:alert(1)";
    auto* brokenRow = Gtk::make_managed<WebResultRow>(broken, "", false, recorded.actions());
    box.append(*row);
    box.append(*privateRow);
    box.append(*brokenRow);
    show();
    // Something else on the clipboard first, to see it replaced.
    row->get_clipboard()->set_text("before");

    // Pairs each menu title with the exact line RecordedActions writes for it. The escaped space
    // must arrive as %20 and the title with its markup untouched.
    const std::pair<const char*, const char*> entries[] = {
        {"Open", "open current https://example.org/a%20b?q=1"},
        {"Open in New Tab", "open newTab https://example.org/a%20b?q=1"},
        {"Open in Background Tab", "open backgroundTab https://example.org/a%20b?q=1"},
        {"Share\u2026", "share https://example.org/a%20b?q=1"},
        {"Add to Reading List", "read Black holes <b>explained</b> &amp; more | https://example.org/a%20b?q=1"},
    };
    for (const auto& [title, call] : entries) {
        recorded.calls.clear();
        ASSERT_TRUE(clickWidget(GTK_WIDGET(row->gobj()), 1, 3)) << title;
        // The menu pointer is tested first because a row may have no menu yet. Visibility alone is
        // not enough either: the entry has to be mapped before it can be clicked.
        ASSERT_TRUE(runMainLoopUntil([&] { return row->menu() && row->menu()->is_visible() && menuEntry(*row->menu(), title); }))
            << title;
        // A popover has a surface of its own, so a frame of the main window says nothing about it;
        // its own frame is awaited before clicking inside.
        ASSERT_TRUE(waitForFrame(*row->menu()));
        ASSERT_TRUE(clickWidget(GTK_WIDGET(menuEntry(*row->menu(), title)->gobj()))) << title;
        ASSERT_TRUE(runMainLoopUntil([&] { return !recorded.calls.empty(); })) << title;
        EXPECT_EQ(recorded.calls, std::vector<std::string>{call});
        // Without this wait the next round could find the menu of this round still visible and
        // click in it while it closes.
        ASSERT_TRUE(runMainLoopUntil([&] { return !row->menu()->is_visible(); }));
    }

    // Copy Link puts the address on the clipboard exactly as the service sent it.
    recorded.calls.clear();
    ASSERT_TRUE(clickWidget(GTK_WIDGET(row->gobj()), 1, 3));
    ASSERT_TRUE(runMainLoopUntil([&] { return row->menu()->is_visible() && menuEntry(*row->menu(), "Copy Link"); }));
    ASSERT_TRUE(waitForFrame(*row->menu()));
    ASSERT_TRUE(clickWidget(GTK_WIDGET(menuEntry(*row->menu(), "Copy Link")->gobj())));
    // The text set at the start serves as a marker: the clipboard is read again and again until
    // something else is there, and the next line checks what it is.
    ASSERT_TRUE(runMainLoopUntil([&] { return clipboardText(*row) != "before"; }));
    EXPECT_EQ(clipboardText(*row), "https://example.org/a%20b?q=1");
    EXPECT_TRUE(recorded.calls.empty());  // and calls no action

    // In a private window the menu ends with Share…; an unusable address has no menu.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(privateRow->gobj()), 1, 3));
    ASSERT_TRUE(runMainLoopUntil([&] { return privateRow->menu() && privateRow->menu()->is_visible(); }));
    ASSERT_TRUE(waitForFrame(*privateRow->menu()));
    EXPECT_NE(menuEntry(*privateRow->menu(), "Share\u2026"), nullptr);
    // A missing entry proves something only while the menu is open, which is why Share is looked
    // up first in the same menu.
    EXPECT_EQ(menuEntry(*privateRow->menu(), "Add to Reading List"), nullptr);
    privateRow->menu()->popdown();
    ASSERT_TRUE(runMainLoopUntil([&] { return !privateRow->menu()->is_visible(); }));
    // The keyboard opens the same menu from inside the row.
    ASSERT_TRUE(row->titleButton().grab_focus());
    ASSERT_TRUE(pressKeys(window.gobj(), "shift+F10"));
    ASSERT_TRUE(runMainLoopUntil([&] { return row->menu()->is_visible(); }));
    row->menu()->popdown();
    ASSERT_TRUE(clickWidget(GTK_WIDGET(brokenRow->gobj()), 1, 3));
    // Draining the pending work gives a menu the time to appear, so the null below means that the
    // click created none.
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(brokenRow->menu(), nullptr);
    recorded.calls.clear();
    // The title of a row with an unusable address can still be clicked, but no action may be
    // recorded. The list was cleared just above so that older entries cannot hide a call.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(brokenRow->title().gobj())));
    ASSERT_TRUE(runPendingWork());
    EXPECT_TRUE(recorded.calls.empty());
}

TEST_F(ResultsViewsGui, ErrorAndEmptyStates) {
    int retries = 0, clears = 0;
    // Two errors that take their texts from different places: the provider timeout shows the
    // message it was given, while the offline one replaces "Could not connect" with advice of its
    // own.
    auto* error = Gtk::make_managed<SearchErrorView>(
        BackendError{BackendError::Kind::server, "provider_timeout", "The provider did not answer in 10 s.", 504, std::nullopt},
        [&] { ++retries; });
    auto* offline = Gtk::make_managed<SearchErrorView>(
        BackendError{BackendError::Kind::offline, "network", "Could not connect", 0, std::nullopt}, [] {});
    auto* filtered = Gtk::make_managed<SearchEmptyView>("Zürich <Oper>", SearchKind::videos, true, [&] { ++clears; });
    auto* unfiltered = Gtk::make_managed<SearchEmptyView>("cats", SearchKind::images, false, [&] { ++clears; });
    // The four states stand below one another and may need more height than the window has, so
    // they go into a scroller.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{error, offline, filtered, unfiltered}) column->append(*w);
    scroller->set_child(*column);
    scroller->set_vexpand(true);
    box.append(*scroller);
    window.set_default_size(640, 900);
    show();

    EXPECT_EQ(error->symbol().symbol(), "exclamationmark.triangle");
    EXPECT_EQ(textsIn(*error),
              (std::vector<std::string>{"The search took too long", "The provider did not answer in 10 s.", "Try Again"}));
    EXPECT_EQ(offline->symbol().symbol(), "wifi.slash");
    EXPECT_EQ(textsIn(*offline),
              (std::vector<std::string>{"You are offline",
                                        "Check the internet connection, then try again. Pages you already opened stay available.",
                                        "Try Again"}));
    ASSERT_TRUE(error->button());
    ASSERT_TRUE(pressButton(*error->button()));
    EXPECT_EQ(retries, 1);

    // The symbol follows the kind of search, a player for videos and a photo for images. The
    // query's angle brackets must appear as typed.
    EXPECT_EQ(filtered->symbol().symbol(), "play.rectangle");
    EXPECT_EQ(textsIn(*filtered),
              (std::vector<std::string>{"No results for \u201CZürich <Oper>\u201D",
                                        "No video on YouTube, Vimeo or Dailymotion could be confirmed for this search.",
                                        "Remove Filters"}));
    ASSERT_TRUE(filtered->button());
    ASSERT_TRUE(pressButton(*filtered->button()));
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(unfiltered->symbol().symbol(), "photo.on.rectangle");
    // With no filter set there is nothing to remove, so the view offers no button and suggests
    // other words instead.
    EXPECT_FALSE(unfiltered->button());
    EXPECT_EQ(textsIn(*unfiltered),
              (std::vector<std::string>{"No results for \u201Ccats\u201D", "Try other words, or fewer of them."}));
}

namespace {

// A child of known size that counts how often it is measured; with an aspect
// ratio its height follows the width it is offered.
class Probe : public Gtk::Widget {
public:
    // Glib::ObjectBase is a virtual base, so this class has to initialise it itself; the name
    // gives the widget a GType of its own.
    Probe(int width, int height, double aspect = 0)
        : Glib::ObjectBase("QuarnTestProbe"), width_(width), height_(height), aspect_(aspect) {}

    // Count the calls that reach measure_vfunc, one counter per orientation. GTK answers repeated
    // questions from its cache, and such answers are not counted.
    int horizontal = 0, vertical = 0;

    // Rounds down to whole pixels: a width of 110 with an aspect of 0.75 gives 82.5 and so 82. The
    // test uses this same function for the expected heights, so the measured and the expected
    // values round alike.
    int heightFor(double width) const { return aspect_ > 0 ? static_cast<int>(std::floor(width * aspect_)) : height_; }

protected:
    // Has to agree with measure_vfunc. GTK passes a width along with the height question only to
    // widgets that declare height for width.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override {
        return aspect_ > 0 ? Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH : Gtk::SizeRequestMode::CONSTANT_SIZE;
    }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        // The virtual function is const but has to count. Removing const is allowed here because
        // the probes are created as non-const objects.
        auto* self = const_cast<Probe*>(this);
        minimumBaseline = naturalBaseline = -1;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            ++self->horizontal;
            // A probe with an aspect can shrink to nothing, which leaves its width to the layout.
            // A fixed one does not accept less than its width.
            minimum = aspect_ > 0 ? 0 : width_;
            natural = width_;
        } else {
            ++self->vertical;
            // A negative forSize means that no width is given, and the plain height is the answer
            // then.
            minimum = natural = forSize >= 0 ? heightFor(forSize) : height_;
        }
    }

private:
    int width_, height_;
    double aspect_;
};

// A widget whose children a layout manager places.
class LayoutHost : public Gtk::Widget {
public:
    explicit LayoutHost(const Glib::RefPtr<Gtk::LayoutManager>& layout) : Glib::ObjectBase("QuarnTestLayoutHost") {
        set_layout_manager(layout);
        // GTK expects a widget to have no children left when it is finalized, and a plain widget
        // like this one does not remove them itself.
        VeruWidgets::unparentChildrenOnDestroy(*this);
    }
    // Adding at the end keeps the child order equal to the index order of the test's vectors, on
    // which every comparison by index depends.
    void add(Gtk::Widget& child) { child.insert_at_end(*this); }
};

// The bounds are in the host's coordinates and do not include the child's margins, which the
// masonry test with margins has to add back.
Rect boundsIn(Gtk::Widget& child, Gtk::Widget& host) {
    graphene_rect_t r;
    EXPECT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(child.gobj()), GTK_WIDGET(host.gobj()), &r));
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

}  // namespace

TEST_F(ResultsViewsGui, LayoutsPlaceChildrenAtTheirArrangement) {
    constexpr double columnWidth = 100, spacing = 10;
    auto* masonry = Gtk::make_managed<LayoutHost>(MasonryLayout::create(columnWidth, spacing));
    std::vector<Probe*> tiles;
    for (double aspect : {1.0, 0.5, 1.5, 0.75, 1.25, 0.6, 1.1}) {
        tiles.push_back(Gtk::make_managed<Probe>(100, 100, aspect));
        masonry->add(*tiles.back());
    }
    auto* flow = Gtk::make_managed<LayoutHost>(FlowLayout::create(spacing));
    std::vector<Probe*> chips;
    for (auto [w, h] : std::initializer_list<std::pair<int, int>>{{90, 24}, {140, 30}, {60, 24}, {200, 28}, {80, 24}}) {
        chips.push_back(Gtk::make_managed<Probe>(w, h));
        flow->add(*chips.back());
    }
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 20);
    column->append(*flow);
    column->append(*masonry);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without horizontal scrolling the content has to fit the scroller's width, so changing that
    // width makes both layouts wrap anew. The height stays free to grow. Start alignment below
    // keeps the box from stretching the scroller to its full width.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_child(*column);
    scroller->set_halign(Gtk::Align::START);
    scroller->set_vexpand(true);
    box.append(*scroller);
    window.set_default_size(900, 700);
    show();

    for (int width : {560, 335, 200, 230}) {
        scroller->set_size_request(width, -1);
        ASSERT_TRUE(waitForFrame(window));
        // The expected values are worked out from the width the host really got, not from the one
        // requested.
        const double hostWidth = masonry->get_width();
        ASSERT_GT(hostWidth, 0);

        const auto tiled = MasonryArrangement::arrange(hostWidth, columnWidth, spacing, tiles.size(),
                                                       [&](size_t i, double w) { return tiles[i]->heightFor(std::floor(w)); });
        for (size_t i = 0; i < tiles.size(); ++i) {
            const Rect r = tiled.frames[i];
            // Children are given whole pixels: positions and heights are rounded, while widths are
            // rounded down so that columns do not overlap.
            EXPECT_EQ(boundsIn(*tiles[i], *masonry),
                      (Rect{std::round(r.x), std::round(r.y), std::floor(r.width), std::round(r.height)}))
                << "tile " << i << " at " << width;
        }
        EXPECT_EQ(masonry->get_height(), static_cast<int>(std::ceil(tiled.height))) << width;

        // The chips keep their own sizes, so the sizes they were given serve as input and only the
        // origins are compared.
        const auto lined = FlowArrangement::arrange(flow->get_width(), spacing, chips.size(), [&](size_t i) {
            return FlowArrangement::Size{static_cast<double>(chips[i]->get_width()), static_cast<double>(chips[i]->get_height())};
        });
        for (size_t i = 0; i < chips.size(); ++i) {
            const Rect bounds = boundsIn(*chips[i], *flow);
            EXPECT_EQ((Point{bounds.x, bounds.y}), lined.origins[i]) << "chip " << i << " at " << width;
        }
        EXPECT_EQ(flow->get_height(), static_cast<int>(lined.height)) << width;
    }
    // The last width (230) holds two columns of 110 and wraps the chips onto four rows.
    EXPECT_EQ(boundsIn(*tiles[1], *masonry).x, 120);
    // At 230 the second chip does not fit beside the first (90 + 10 + 140 = 240) and starts a row,
    // where the third joins it (140 + 10 + 60 = 210). The fourth goes below, and the distance uses
    // 30, the height of the second chip, because the tallest chip sets the height of the row.
    EXPECT_EQ(boundsIn(*chips[3], *flow).y, boundsIn(*chips[2], *flow).y + 30 + spacing);

    // One question per child in a pass.
    for (Probe* p : tiles) p->queue_resize();
    for (Probe* p : tiles) p->vertical = p->horizontal = 0;
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    masonry->measure(Gtk::Orientation::VERTICAL, 450, minimum, natural, minimumBaseline, naturalBaseline);
    for (Probe* p : tiles) EXPECT_EQ(p->vertical, 1);
    for (Probe* p : chips) p->queue_resize();
    for (Probe* p : chips) p->vertical = p->horizontal = 0;
    flow->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    EXPECT_EQ(minimum, 200);                         // the widest chip
    // Five chips side by side have four gaps: 570 + 40 = 610.
    EXPECT_EQ(natural, 90 + 140 + 60 + 200 + 80 + 4 * 10);  // one row
    for (Probe* p : chips) EXPECT_EQ(p->horizontal, 1);
}

// Tiles in a masonry sit at the heights GTK measures for them, through width
// changes and changes of shape, whether or not GTK has to adjust a tile's own
// answer (a margin) and after a tile's contents asked to be laid out again.
TEST_F(ResultsViewsGui, MasonryBinsSitAtTheHeightsGtkMeasures) {
    constexpr double columnWidth = 100, spacing = 10;
    auto* masonry = Gtk::make_managed<LayoutHost>(MasonryLayout::create(columnWidth, spacing));
    struct Tile {
        double ratio;
        int marginTop, marginStart;
    };
    // Bins 3, 4 and 6 carry a top margin, a start margin and both, in that order; the others have
    // none. Mixed ratios make the columns grow unevenly, so a wrong height also moves later bins.
    const std::vector<Tile> table = {{1.4, 0, 0}, {0.5, 0, 0}, {2.6, 0, 0}, {0.8, 7, 0},
                                     {1.0, 0, 5}, {1.6, 0, 0}, {0.45, 3, 4}, {1.25, 0, 0}};
    std::vector<AspectRatioBin*> bins;
    std::vector<Probe*> contents;
    for (const Tile& tile : table) {
        auto* bin = Gtk::make_managed<AspectRatioBin>(tile.ratio);
        bin->set_margin_top(tile.marginTop);
        bin->set_margin_start(tile.marginStart);
        contents.push_back(Gtk::make_managed<Probe>(10, 10));
        bin->setChild(contents.back());
        masonry->add(*bin);
        bins.push_back(bin);
    }
    // Keeps the masonry at the height it asked for. Stretched to fill the viewport, its height
    // could not be compared with the arrangement's.
    masonry->set_valign(Gtk::Align::START);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_child(*masonry);
    scroller->set_halign(Gtk::Align::START);
    scroller->set_vexpand(true);
    box.append(*scroller);
    window.set_default_size(900, 700);
    show();

    // Each bin's place from GTK's own measure of it, margins included.
    auto expectArranged = [&](const std::string& when) {
        const double hostWidth = masonry->get_width();
        ASSERT_GT(hostWidth, 0) << when;
        const auto arranged =
            MasonryArrangement::arrange(hostWidth, columnWidth, spacing, bins.size(), [&](size_t i, double w) {
                int minimum = 0, natural = 0;
                // Asks GTK instead of calculating from the ratio, since GTK adjusts the answer for
                // margins. The width is rounded down just as it is when the bins are placed.
                gtk_widget_measure(GTK_WIDGET(bins[i]->gobj()), GTK_ORIENTATION_VERTICAL, int(std::floor(w)),
                                   &minimum, &natural, nullptr, nullptr);
                return double(natural);
            });
        for (size_t i = 0; i < bins.size(); ++i) {
            const Rect r = arranged.frames[i];
            const Rect b = boundsIn(*bins[i], *masonry);
            const int top = bins[i]->get_margin_top(), start = bins[i]->get_margin_start();
            // Adds the margins back, since the arrangement places the outer box. With a start
            // margin of 5 in a frame at x 120 and 110 wide, the bounds are 125 and 105, which give
            // 120 and 110 again.
            EXPECT_EQ((Rect{b.x - start, b.y - top, b.width + start, b.height + top}),
                      (Rect{std::round(r.x), std::round(r.y), std::floor(r.width), std::round(r.height)}))
                << "bin " << i << " " << when;
            // The contents fill the bin.
            EXPECT_EQ(contents[i]->get_height(), int(b.height)) << "bin " << i << " " << when;
        }
        EXPECT_EQ(masonry->get_height(), int(std::ceil(arranged.height))) << when;
    };

    // Steps of 3 over eight bins pick bins 0, 3, 6 and 1 for the four widths, so two of the bins
    // with margins also change shape.
    size_t changed = 0;
    for (int width : {560, 335, 230, 470}) {
        scroller->set_size_request(width, -1);
        ASSERT_TRUE(waitForFrame(window));
        expectArranged("at " + std::to_string(width));
        // The contents of one bin ask for a new layout, then the bin takes a new
        // shape: the tiles after it move.
        AspectRatioBin& bin = *bins[changed % bins.size()];
        // Asks for a new layout although nothing has changed, and the frame after it completes
        // that pass before the ratio moves.
        contents[changed % bins.size()]->queue_resize();
        ASSERT_TRUE(waitForFrame(window));
        // Takes the ratio to the other side of 1, so the height really changes: 1.4 becomes 0.56
        // and 0.8 becomes 2.
        bin.setRatio(bin.ratio() > 1 ? bin.ratio() / 2.5 : bin.ratio() * 2.5);
        ASSERT_TRUE(waitForFrame(window));
        expectArranged("after bin " + std::to_string(changed % bins.size()) + " changed shape at " +
                       std::to_string(width));
        changed += 3;
    }
}

// Makes pictures for people to look at; apart from waiting for frames it asserts nothing about the
// widgets.
TEST_F(ResultsViewsGui, GalleryInLightAndDark) {
    auto* tabs = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    for (SearchKind kind : {SearchKind::web, SearchKind::images, SearchKind::videos})
        tabs->append(*Gtk::make_managed<ModeTab>(kind, kind == SearchKind::web, [] {}));
    tabs->append(*Gtk::make_managed<FilterChip>("Past week", "calendar", true));
    tabs->append(*Gtk::make_managed<FilterChip>("Safe search", "shield", false));
    box.append(*tabs);
    std::string answer;
    while (answer.size() < 600)
        answer += "A black hole is a region of spacetime where gravity is so strong that nothing can escape it. ";
    box.append(*Gtk::make_managed<AnswerCard>(SearchAnswer{answer, "provider"}, "black hole"));
    RecordedActions recorded;
    // The fixed time keeps the relative date in the picture the same on each run.
    const Date now = std::chrono::sys_days(std::chrono::year(2024) / 5 / 3) + 10h;
    box.append(*Gtk::make_managed<WebResultRow>(sampleResult(), "black hole", true, recorded.actions(), now));
    WebResult second = sampleResult();
    second.title = "Event horizon \u2014 the edge of a black hole";
    second.url = "https://encyclopedia.example/wiki/physics/relativity/Event_horizon";
    second.domain = "encyclopedia.example";
    second.publishedDate.reset();
    box.append(*Gtk::make_managed<WebResultRow>(second, "black hole", false, recorded.actions(), now));
    auto* states = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    states->set_homogeneous(true);
    states->append(*Gtk::make_managed<SearchErrorView>(
        BackendError{BackendError::Kind::timeout, "timeout", "The request timed out.", 0, std::nullopt}, [] {}));
    states->append(*Gtk::make_managed<SearchEmptyView>("black hole pictures", SearchKind::images, true, [] {}));
    box.append(*states);
    window.set_default_size(760, 1040);
    show();

    AdwStyleManager* style = adw_style_manager_get_default();
    for (auto scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
        // The style manager is shared by the whole process, so the forced scheme reaches every
        // widget and is set back to the default after the loop for the tests that follow.
        adw_style_manager_set_color_scheme(style, scheme);
        // Widgets that draw themselves pick the scheme up when drawn again.
        VeruAppearance::queueDrawSubtree(window);
        ASSERT_TRUE(waitForFrame(window));
        saveScreenshot(window, scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "search-results-pieces-dark.png"
                                                                     : "search-results-pieces-light.png");
    }
    adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
}
