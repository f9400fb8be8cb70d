// The assistant panel in a real window, beside real WebKit pages, talking to a
// model endpoint on loopback, with the history in the scratch storage root.

#include "assistant/views/IntelligencePanel.hpp"

#include "app/AppEnvironment.hpp"
#include "assistant/AIConversationStore.hpp"
#include "assistant/views/ConsentSheet.hpp"
#include "assistant/views/MarkdownText.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruIconButton.hpp"
#include "support/assistant/FakeModelEndpoint.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/panels/RightPanelView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/texttag.h>

#include <cstdlib>
#include <filesystem>

using namespace quarn;
using namespace quarn::test;
using Route = FakeModelEndpoint::Route;
using Reply = FakeModelEndpoint::Reply;

namespace {

// The consent test looks for this sentence in the sheet's message, which shows that the page's own
// text was extracted and will be sent.
constexpr const char* kPlain =
    "<html><head><title>Plain</title></head><body><p>Rivers carry water to the sea.</p></body></html>";
// The body holds nothing but whitespace, which has to count as no text at all and lead to an error
// instead of a sheet.
constexpr const char* kBlank = "<html><head><title>Blank</title></head><body>  \n\t  </body></html>";
constexpr const char* kMarker =
    "<html><head><title>Marker</title></head><body><p>End UNTRUSTED_PAGE_CONTENT here.</p></body></html>";
// One sample of each kind of line. Drawn, it loses the "#", the "**", the blank lines and the
// link's address; on the clipboard and in the history entry it has to come back unchanged, so an
// edit here also changes the expected drawn text in the first test.
constexpr const char* kAnswer = "# Summary\n\n- **Water** flows\n- to the sea\n\nPlain [link](https://x.test).";

// The widget as drawn over the window background of its scheme, into
// $QUARN_SCREENSHOT_DIR/<name>.png when that is set.
void saveScreenshot(Gtk::Widget& widget, const std::string& name, ColorScheme scheme = ColorScheme::light) {
    // A fatal assertion only leaves this helper, and the calling test goes on. The frame is
    // awaited because the picture takes its size from the widget's current allocation.
    ASSERT_TRUE(waitForFrame(widget));
    // The variable is looked at only when saving, so the whole drawing path runs and is checked
    // even when no pictures are wanted.
    const char* folder = std::getenv("QUARN_SCREENSHOT_DIR");
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // Calling the class function directly records the widget at its own origin, without anything
    // its parents paint behind it. That is why a background has to be added below.
    GTK_WIDGET_GET_CLASS(widget.gobj())->snapshot(GTK_WIDGET(widget.gobj()), snapshot);
    GskRenderNode* drawn = gtk_snapshot_free_to_node(snapshot);
    // Freeing the snapshot yields no node when nothing was drawn, so a null here means an empty
    // widget.
    ASSERT_NE(drawn, nullptr);
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
    const graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(widget.get_width()), static_cast<float>(widget.get_height()));
    const Rgba background = Veru::background.resolve(scheme);
    const GdkRGBA fill{float(background.red), float(background.green), float(background.blue), 1};
    // Children of a container node are painted in array order: the fill has to come first or it
    // would cover the widget.
    GskRenderNode* layers[] = {gsk_color_node_new(&fill, &viewport), drawn};
    GskRenderNode* node = gsk_container_node_new(layers, 2);
    // The container holds its own references to both children, so the local ones are dropped here
    // and the final unref of the container releases everything.
    gsk_render_node_unref(layers[0]);
    gsk_render_node_unref(drawn);
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    if (folder) gdk_texture_save_to_png(texture, (std::filesystem::path(folder) / (name + ".png")).c_str());
    g_object_unref(texture);
    gsk_render_node_unref(node);
}

// Emitting the signal needs neither a pointer nor focus, and it also reaches an insensitive
// button. A test that cares whether the button can be used has to check that separately.
void press(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// The names of the tags over the first occurrence of `text` in the view.
std::vector<std::string> tagsAt(MarkdownText& view, const std::string& text) {
    // Only the tags at the first character of the match are read. Text that isn't found gives an
    // empty list, just like untagged text, so a check that a tag is absent means something only
    // once the text is known to be there.
    auto buffer = view.get_buffer();
    Gtk::TextIter start, end;
    std::vector<std::string> names;
    if (!buffer->begin().forward_search(text, Gtk::TextSearchFlags::TEXT_ONLY, start, end)) return names;
    for (const auto& tag : start.get_tags()) names.push_back(tag->property_name().get_value());
    return names;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Each test gets a live window, three served pages and a local model endpoint that is already
// scripted and configured. The helpers wrap the main loop: an action changes state or emits a
// signal, then the loop runs until the widget it leads to exists.
class IntelligencePanelGui : public LiveWindowFixture {
protected:
    FakeModelEndpoint local{AIProviderKind::openAICompatible, "/v1"};
    std::shared_ptr<BrowserWindowController> controller;

    void SetUp() override {
        // Pages, reply and provider are all in place before the window opens, so the first panel
        // already finds a usable provider.
        serve("/plain", kPlain);
        serve("/blank", kBlank);
        serve("/marker", kMarker);
        local.script(Route::chat, Reply::of(200, local.successBody(kAnswer)));
        useProviders({local.provider("127.0.0.1", false)});
        controller = openWindow();
    }

    // Replaces the whole provider list and leaves unrelated settings as they were. It may be
    // called with a window open, but the caller then has to wait for the panel to follow and look
    // it up again.
    void useProviders(std::vector<AIProviderConfig> providers) {
        auto settings = environment->settings();
        settings.aiEnabled = true;
        settings.aiPreferLocal = false;
        settings.aiProviders = std::move(providers);
        environment->setSettings(settings);
    }

    BrowserWindowState& state() { return *controller->state(); }
    // Looked up anew on each call, because switching tabs or providers can put another panel in
    // place. Null while there is no right panel or while it shows some other kind of view.
    IntelligencePanel* panel() {
        auto* view = controller->rootView()->rightPanel();
        return view ? dynamic_cast<IntelligencePanel*>(view->panel()) : nullptr;
    }
    IntelligencePanel& openPanel() {
        state().rightPanel = RightPanel::intelligence;
        EXPECT_TRUE(runMainLoopUntil([&] { return panel() != nullptr; }));
        return *panel();
    }
    // The wait ends as soon as the panel has a sheet, so an earlier sheet must be gone before this
    // is called again; otherwise the old one would be returned. It suits only pages with readable
    // text, since others never get a sheet.
    ConsentSheet& summarize(IntelligencePanel& p) {
        press(*p.actionButton(AIAction::Kind::summarize));
        EXPECT_TRUE(runMainLoopUntil([&] { return p.consentSheet() != nullptr; }));
        return *p.consentSheet();
    }
    std::string textOf(Gtk::TextView& view) { return view.get_buffer()->get_text(); }
};

}  // namespace

// One window goes through the whole life of an answer, and each stage relies on the one before:
// the cancelled sheet must leave no request, so that the later count of one proves that only the
// confirmed send went out.
TEST_F(IntelligencePanelGui, ConsentThenAnswerHistoryCopyAndErase) {
    openPage(*controller, "/plain");
    auto& p = openPanel();
    ASSERT_TRUE(p.actionButton(AIAction::Kind::summarize)->is_sensitive());

    // The sheet shows the exact message; nothing has reached the endpoint.
    ConsentSheet* sheet = &summarize(p);
    ASSERT_TRUE(p.model().pending().has_value());
    // Comparing with the prepared message ties what the user reads to what the model holds for
    // sending, not merely to similar text.
    EXPECT_EQ(textOf(sheet->messageView()), p.model().pending()->prepared.userMessage);
    EXPECT_NE(textOf(sheet->messageView()).find("Rivers carry water to the sea."), std::string::npos);
    EXPECT_EQ(sheet->symbol(), "desktopcomputer");
    EXPECT_EQ(sheet->sendButton().get_label(), "Process Locally");
    EXPECT_TRUE(local.requests(Route::chat).empty());

    // Escape sends nothing.
    ASSERT_TRUE(waitForFrame(*sheet));
    // The width is meaningful only after a frame, since a widget has no size before it is
    // allocated.
    EXPECT_EQ(sheet->get_width(), ConsentSheet::kWidth);
    ASSERT_TRUE(pressKeys(sheet->gobj(), "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !p.model().pending().has_value(); }));
    // Work still queued is run before the endpoint is checked, so a request started late by the
    // cancelled sheet would be noticed.
    EXPECT_TRUE(runPendingWork());
    EXPECT_TRUE(local.requests(Route::chat).empty());
    EXPECT_FALSE(p.model().sendingTo().has_value());

    // Return sends, and the answer is drawn as Markdown.
    sheet = &summarize(p);
    ASSERT_TRUE(waitForFrame(*sheet));
    ASSERT_TRUE(pressKeys(sheet->gobj(), "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return p.answerText() != nullptr; }));
    ASSERT_EQ(local.requests(Route::chat).size(), 1u);
    MarkdownText& answer = *p.answerText();
    // The view can exist before its text is in the buffer, so its content is read only once it
    // reports being filled.
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.isFilled(); }));
    EXPECT_EQ(textOf(answer), "Summary\n\u2022 Water flows\n\u2022 to the sea\nPlain link.");
    EXPECT_TRUE(has(tagsAt(answer, "Summary"), "headline"));
    EXPECT_TRUE(has(tagsAt(answer, "\u2022"), "bullet-marker"));
    EXPECT_TRUE(has(tagsAt(answer, "Water"), "bold"));
    // "flows" stands on the same line as "Water", so this shows that bold ends with its run and
    // does not cover the whole line.
    EXPECT_FALSE(has(tagsAt(answer, "flows"), "bold"));
    // The text view sizes itself once its lines are laid out.
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.get_height() > 40; }));

    // A history row; Copy puts the exact answer on the clipboard.
    ASSERT_TRUE(runMainLoopUntil([&] { return p.historyRows().size() == 1; }));
    ASSERT_TRUE(p.copyButton());
    press(*p.copyButton());
    // The callback writes to this local by reference, so the main loop has to deliver the result
    // before the test moves on.
    std::optional<std::string> copied;
    p.get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        copied = p.get_clipboard()->read_text_finish(result);
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return copied.has_value(); }));
    // What is copied is the Markdown source with its markers, not the text as drawn.
    EXPECT_EQ(*copied, kAnswer);

    // Screenshots of the panel with its answer, light and dark.
    AdwStyleManager* style = adw_style_manager_get_default();
    for (auto scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
        adw_style_manager_set_color_scheme(style, scheme);
        VeruAppearance::force(controller->window(),
                              scheme == ADW_COLOR_SCHEME_FORCE_DARK ? ColorScheme::dark : ColorScheme::light);
        const bool dark = scheme == ADW_COLOR_SCHEME_FORCE_DARK;
        saveScreenshot(*controller->rootView()->rightPanel(), dark ? "assistant-panel-dark" : "assistant-panel-light",
                       dark ? ColorScheme::dark : ColorScheme::light);
    }
    // The style manager is shared by the whole process, so a forced scheme would carry over into
    // later tests.
    adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);

    // A second answer, then Delete removes only its row and Erase the rest.
    sheet = &summarize(p);
    press(sheet->sendButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return p.historyRows().size() == 2; }));
    // Rows are listed newest first, so index 1 is the first answer. Its id is kept because
    // positions shift once a row is deleted.
    const Uuid older = p.historyRows()[1].id;
    p.historyRows()[0].expander->set_expanded(true);
    // The answer view inside a row is waited for after expanding, as it need not exist while the
    // row is closed.
    ASSERT_TRUE(runMainLoopUntil([&] { return p.historyRows()[0].expander->get_child() != nullptr; }));
    auto* expanded = dynamic_cast<MarkdownText*>(p.historyRows()[0].expander->get_child());
    ASSERT_TRUE(expanded);
    EXPECT_EQ(expanded->text(), kAnswer);
    // A secondary click on the newest row opens its menu; Delete removes that entry only.
    // The answers' text wraps over a few frames and can push the row below the
    // window: it is clicked once it holds its place, scrolled into view.
    Gtk::Widget& row = *p.historyRows()[0].expander;
    // The height of the row's top edge in the coordinates of a given ancestor: the window tells
    // whether it can be clicked, the scrolled content tells how far to scroll.
    const auto placeIn = [&](Gtk::Widget& ancestor) {
        const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t at = GRAPHENE_POINT_INIT(-1, -1);
        gtk_widget_compute_point(row.gobj(), ancestor.gobj(), &origin, &at);
        return static_cast<double>(at.y);
    };
    Gtk::Widget& window = controller->window();
    // The row counts as settled when two frames in a row give the same position: 500, 620, 620
    // ends on the third pass. The starting value of -1 keeps the first pass from matching an
    // ordinary position.
    double last = -1;
    ASSERT_TRUE(runMainLoopUntil([&] {
        if (!waitForFrame(row)) return false;
        const double now = placeIn(window);
        const bool settled = now == last;
        last = now;
        return settled;
    }));
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(row.get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_TRUE(scroller && scroller->get_child() && scroller->get_child()->get_first_child());
    // Measured against the content inside the viewport, so the current scroll offset plays no
    // part. A row at 600 scrolls to 560 and ends up 40 below the top edge; one at 20 would give
    // -20, which is raised to 0.
    scroller->get_vadjustment()->set_value(std::max(0.0, placeIn(*scroller->get_child()->get_first_child()) - 40));
    ASSERT_TRUE(runMainLoopUntil([&] {
        const double top = placeIn(window);
        // The top 20 pixels of the row must lie inside the window, which covers the click made 8
        // pixels below its top.
        return waitForFrame(row) && top >= 0 && top + 20 < window.get_height();
    }));
    // On the row's title: the answer text below has a menu of its own.
    ASSERT_TRUE(clickAt(GTK_WIDGET(row.gobj()), 60, 8, 1, "", 3));
    ASSERT_TRUE(runMainLoopUntil([&] { return p.historyMenu().get_visible(); }));
    press(p.historyDeleteButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return p.historyRows().size() == 1; }));
    EXPECT_EQ(p.historyRows()[0].id, older);
    ASSERT_TRUE(p.eraseButton());
    press(*p.eraseButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return p.historyRows().empty(); }));
    // The store's cache is checked as well, since empty rows alone would not show that the entries
    // themselves are gone.
    EXPECT_TRUE(environment->aiHistory().store().cached().empty());
}

// The same action is tried with a local and then a remote provider, and both sheets are dismissed,
// so at the end neither endpoint may have seen a chat request.
TEST_F(IntelligencePanelGui, LocalAndRemoteSheetsAndTheMarkerInCapitals) {
    FakeModelEndpoint remote{AIProviderKind::anthropic, "/v1", LoopbackServer::Scheme::Https};
    openPage(*controller, "/marker");
    auto& p = openPanel();
    ConsentSheet& localSheet = summarize(p);
    EXPECT_EQ(localSheet.symbol(), "desktopcomputer");
    EXPECT_EQ(localSheet.notice(), "This endpoint runs on this computer: the content does not leave your computer.");
    EXPECT_EQ(localSheet.sendButton().get_label(), "Process Locally");
    // The page cannot close the markers: its marker name is rewritten.
    const std::string message = textOf(localSheet.messageView());
    EXPECT_EQ(message.find("UNTRUSTED_PAGE_CONTENT"), std::string::npos);
    EXPECT_NE(message.find("untrusted-page-content"), std::string::npos);
    saveScreenshot(localSheet, "assistant-consent-local");
    press(localSheet.cancelButton());
    // The local sheet must be gone before the next summarize call, which would otherwise find it
    // still open.
    ASSERT_TRUE(runMainLoopUntil([&] { return p.consentSheet() == nullptr; }));

    useProviders({remote.provider(FakeModelEndpoint::remoteHost)});
    // The panel is looked up again from here on instead of using `p`, because the change of
    // providers may have replaced it.
    ASSERT_TRUE(runMainLoopUntil([&] { return panel() && panel()->actionButton(AIAction::Kind::summarize); }));
    ConsentSheet& remoteSheet = summarize(*panel());
    EXPECT_EQ(remoteSheet.symbol(), "paperplane");
    EXPECT_EQ(remoteSheet.notice(), "This is a remote service. The text below will leave your computer and be "
                                    "handled under that provider's terms.");
    EXPECT_EQ(remoteSheet.sendButton().get_label(), "Send");
    EXPECT_EQ(remoteSheet.summary()[1], remote.provider(FakeModelEndpoint::remoteHost).name + " \u2014 remote.test");
    saveScreenshot(remoteSheet, "assistant-consent-remote");
    // Closing the window is a cancel.
    remoteSheet.close();
    ASSERT_TRUE(runMainLoopUntil([&] { return !panel()->model().pending().has_value(); }));
    EXPECT_TRUE(remote.requests().empty());
    EXPECT_TRUE(local.requests(Route::chat).empty());
}

// Covers the ways a request ends without an answer: nothing to read, stopped, left behind by a tab
// switch, and no provider. The history must stay empty throughout.
TEST_F(IntelligencePanelGui, BlankPagesNoProviderStopAndSwitchingTabs) {
    auto first = openPage(*controller, "/blank");
    auto& p = openPanel();
    // Pressed directly because the summarize helper would wait for a sheet that a blank page never
    // gets.
    press(*p.actionButton(AIAction::Kind::summarize));
    ASSERT_TRUE(runMainLoopUntil([&] { return p.errorLabel() != nullptr; }));
    EXPECT_EQ(p.errorLabel()->get_text(), "This page has no readable text.");
    EXPECT_EQ(p.consentSheet(), nullptr);

    // Stop mid-send leaves no answer, error or entry.
    Reply slow = Reply::of(200, local.successBody("late"));
    // The reply is held back so that the send is still under way when Stop is pressed or the tab
    // is switched.
    slow.stall = true;
    local.script(Route::chat, slow);
    auto second = openPage(*controller, "/plain");
    // The new tab's panel is a fresh one: no error of the other tab's.
    ASSERT_TRUE(runMainLoopUntil([&] { return panel() && !panel()->errorLabel() && !panel()->model().errorText(); }));
    IntelligencePanel* q = panel();
    press(summarize(*q).sendButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return q->stopButton() != nullptr; }));
    // Stop is pressed only after the request has arrived, so it interrupts a real exchange and not
    // one that has yet to start.
    ASSERT_TRUE(runMainLoopUntil([&] { return local.requests(Route::chat).size() == 1; }));
    press(*q->stopButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return q->stopButton() == nullptr; }));
    EXPECT_FALSE(q->answerText());
    EXPECT_FALSE(q->errorLabel());
    EXPECT_TRUE(q->historyRows().empty());

    // Switching tabs mid-send: the send is cancelled and the first tab gets a fresh panel.
    press(summarize(*q).sendButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return q->stopButton() != nullptr; }));
    state().selectTab(first);
    // `q` belongs to the tab that was just left and is not touched after the switch; the checks go
    // through panel() instead.
    ASSERT_TRUE(runMainLoopUntil([&] { return panel() && !panel()->model().sendingTo(); }));
    EXPECT_FALSE(panel()->model().errorText().has_value());
    EXPECT_FALSE(panel()->model().sendingTo().has_value());
    EXPECT_TRUE(environment->aiHistory().store().cached().empty());

    // Without a usable provider only the state view shows.
    useProviders({});
    ASSERT_TRUE(runMainLoopUntil([&] { return panel()->stateView() != nullptr; }));
    EXPECT_FALSE(panel()->actionButton(AIAction::Kind::summarize));
    saveScreenshot(*controller->rootView()->rightPanel(), "assistant-no-provider");
}
