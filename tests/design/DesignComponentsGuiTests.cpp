/*
 * Puts the design widgets into shown GTK windows and checks sizes, visible parts, fonts, drawn
 * pixels and the response to keys and clicks. Helpers find a widget's event controllers and emit
 * their signals directly, so no input events from a display are needed. State runs through
 * property and defaults objects that each test owns and declares ahead of its window; the widgets
 * follow them and write back to them. GTK does layout and button clicks later, from the main loop,
 * so a test waits for a frame or a condition before it checks such results.
 */
#include "app/UserDefaults.hpp"
#include "design/AnimationTransaction.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/Favicon.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruChip.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruCommandPalette.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruReaderView.hpp"
#include "design/components/VeruRowText.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruSectionHeader.hpp"
#include "design/components/VeruSidebar.hpp"
#include "design/components/VeruSiteGlyph.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruTab.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruToast.hpp"
#include "design/components/VeruToolbar.hpp"
#include "design/components/VeruIconButton.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/PaintedPixels.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>

using namespace quarn;
using namespace std::chrono_literals;
using quarn::test::runMainLoopUntil;

namespace {

// A shown window holding `child`, destroyed with the fixture.
struct ShownWindow {
    Gtk::Window window;
    // Returns after the first frame has been drawn, so a test can read sizes and positions
    // straight away. The tests declare this object after the child and the state the child uses,
    // so the window is destroyed first.
    explicit ShownWindow(Gtk::Widget& child, int width = 480, int height = 360) {
        VeruStyleProvider::install();
        window.set_default_size(width, height);
        window.set_child(child);
        window.present();
        // A fatal ASSERT cannot be used here because it returns from the function, which
        // GoogleTest does not support in a constructor. A failure is recorded and the test goes
        // on.
        EXPECT_TRUE(test::waitForFrame(window)) << "the window was never drawn";
    }
};

// The key controller that sees keys before the text field does.
GtkEventController* captureKeys(Gtk::Widget& widget) {
    GtkEventController* found = nullptr;
    // GTK hands over ownership of the list and of each item fetched from it, so both are released
    // here. The pointer returned is borrowed: it stays valid for as long as the widget keeps its
    // controller. If several match, the last one wins; if none does, the result is null.
    GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* c = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        // In the capture phase events travel from the window down to the target, so a controller
        // there can take a key before the text field acts on it.
        if (GTK_IS_EVENT_CONTROLLER_KEY(c) && gtk_event_controller_get_propagation_phase(c) == GTK_PHASE_CAPTURE) found = c;
        g_object_unref(c);
    }
    g_object_unref(controllers);
    return found;
}

// Whether the controller handled the key (false: it goes on to the text field).
bool press(GtkEventController* keys, guint keyval) {
    gboolean handled = FALSE;
    // The signal's arguments are the key value, the key code and the modifiers, followed by the
    // place for the result. Variable arguments are not converted to the expected types, hence 0u
    // and the cast. Only this controller is called: a key it declines is not passed on, so
    // pressing a letter here types nothing.
    g_signal_emit_by_name(keys, "key-pressed", keyval, 0u, static_cast<GdkModifierType>(0), &handled);
    return handled;
}

// Finds the last click gesture on the widget itself, not on its children, or null. As with the key
// controllers, each reference is released and the result is borrowed from the widget.
GtkGesture* clickGestureOf(Gtk::Widget& widget) {
    GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
    GtkGesture* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* c = g_list_model_get_item(controllers, i);
        if (GTK_IS_GESTURE_CLICK(c)) found = GTK_GESTURE(c);
        g_object_unref(c);
    }
    g_object_unref(controllers);
    return found;
}

// The colour of one pixel of `widget` as drawn now.
Rgba pixel(Gtk::Widget& widget, int x, int y) {
    // Draws the widget off screen by calling its class's snapshot function and reads one pixel
    // back. The widget must be inside a realized window, whose renderer is used, and x and y must
    // lie within its width and height.
    const int w = widget.get_width(), h = widget.get_height();
    GtkSnapshot* snapshot = gtk_snapshot_new();
    GTK_WIDGET_GET_CLASS(widget.gobj())->snapshot(widget.gobj(), snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    // A widget that drew nothing yields no node, and there would be nothing to render.
    if (!node) return {};
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
    // The viewport is the full widget, not just the area the node covers. This makes the texture
    // exactly w by h, which the buffer size and the pixel offset below depend on.
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    std::vector<guchar> data(static_cast<size_t>(w) * h * 4);
    gdk_texture_download(texture, data.data(), static_cast<size_t>(w) * 4);
    const guchar* p = &data[(static_cast<size_t>(y) * w + x) * 4];  // premultiplied BGRA
    const double a = p[3] / 255.0;
    // Dividing by alpha undoes the premultiplication: a stored red of 128 with an alpha of 128 is
    // full red, 1.0. Zero alpha is handled apart to avoid dividing by zero.
    Rgba out = a > 0 ? Rgba{p[2] / 255.0 / a, p[1] / 255.0 / a, p[0] / 255.0 / a, a} : Rgba{0, 0, 0, 0};
    g_object_unref(texture);
    gsk_render_node_unref(node);
    return out;
}

// One step of an 8-bit channel is about 0.004, so 0.01 allows two steps of rounding. Alpha is not
// compared.
void expectColor(const Rgba& actual, const Rgba& expected, const char* what) {
    EXPECT_NEAR(actual.red, expected.red, 0.01) << what;
    EXPECT_NEAR(actual.green, expected.green, 0.01) << what;
    EXPECT_NEAR(actual.blue, expected.blue, 0.01) << what;
}

// Reads the point size from the font description in the label's first attribute range, or 0 if
// there is none. Pango keeps sizes as whole 1024ths: 30.6 × 1024 = 31334.4 is held as 31334 and
// reads back as 30.5996, which is why callers allow 1e-3.
double fontSizeOf(Gtk::Label& label) {
    PangoAttrList* attrs = gtk_label_get_attributes(label.gobj());
    if (!attrs) return 0;
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    double size = 0;
    // The attribute belongs to the list and is not freed, but it has to be read before the
    // iterator is destroyed.
    if (auto* attr = reinterpret_cast<PangoAttrFontDesc*>(pango_attr_iterator_get(it, PANGO_ATTR_FONT_DESC))) {
        size = pango_font_description_get_size(attr->desc) / static_cast<double>(PANGO_SCALE);
    }
    pango_attr_iterator_destroy(it);
    return size;
}

}  // namespace

TEST(VeruSearchField, KeyContractFocusAndClearButton) {
    quarn::Property<std::string> text;
    int submits = 0;
    std::vector<int> moves;
    // These flags switch what the handlers answer, so one field can be tested both with its keys
    // accepted and with them declined.
    bool acceptMoves = true;
    bool acceptEscape = true;
    int escapes = 0;
    std::vector<bool> focusChanges;
    VeruSearchField::Options options;
    options.placeholder = "Search tabs";
    options.height = 30;
    options.onSubmit = [&] { ++submits; };
    options.onMove = [&](int d) {
        moves.push_back(d);
        return acceptMoves;
    };
    options.onEscape = [&] {
        ++escapes;
        return acceptEscape;
    };
    options.onFocusChange = [&](bool f) { focusChanges.push_back(f); };
    // Managed widgets belong to the container they are added to, so the test keeps plain pointers
    // and deletes nothing.
    auto* field = Gtk::make_managed<VeruSearchField>(text, options);
    auto* other = Gtk::make_managed<Gtk::Entry>();
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    box.append(*field);
    box.append(*other);
    ShownWindow shown(box);

    GtkEventController* keys = captureKeys(field->entry());
    ASSERT_NE(keys, nullptr) << "keys are seen before the text field's own handling";
    EXPECT_TRUE(press(keys, GDK_KEY_Down));
    EXPECT_TRUE(press(keys, GDK_KEY_Up));
    acceptMoves = false;
    EXPECT_FALSE(press(keys, GDK_KEY_Down)) << "declined: the text field gets it";
    // The declined key is in the list too: the handler is asked each time, and its answer decides
    // whether the key is consumed.
    EXPECT_EQ(moves, (std::vector<int>{1, -1, 1}));
    EXPECT_TRUE(press(keys, GDK_KEY_Escape));
    acceptEscape = false;
    EXPECT_FALSE(press(keys, GDK_KEY_Escape));
    EXPECT_EQ(escapes, 2);
    EXPECT_FALSE(press(keys, GDK_KEY_a));
    // Submitting runs on the entry's activate signal, not through the key controller, so it is
    // triggered here in that way.
    g_signal_emit_by_name(field->entry().gobj(), "activate");
    EXPECT_EQ(submits, 1);

    // Without handlers, nothing is consumed.
    quarn::Property<std::string> bareText;
    // All handlers are left empty here. The field must test for that before calling one, since
    // calling an empty std::function throws.
    VeruSearchField bare(bareText, {.placeholder = "x"});
    GtkEventController* bareKeys = captureKeys(bare.entry());
    EXPECT_FALSE(press(bareKeys, GDK_KEY_Down));
    EXPECT_FALSE(press(bareKeys, GDK_KEY_Escape));

    // The identifier, and the accessible label from the placeholder.
    EXPECT_EQ(test::findWidgetByName(GTK_WIDGET(shown.window.gobj()), "veru-search-field"),
              GTK_WIDGET(field->entry().gobj()));

    // Focus requests are edge-triggered.
    other->grab_focus();
    // The field acts on a change of the request number, not on its value. Passing 0 here asks for
    // nothing, and the later step to 1 brings the focus.
    field->setFocusRequest(0);
    EXPECT_FALSE(field->entry().is_ancestor(*shown.window.get_focus()) || shown.window.get_focus() == &field->entry());
    field->setFocusRequest(1);
    Gtk::Widget* focus = shown.window.get_focus();
    ASSERT_NE(focus, nullptr);
    // A Gtk::Entry passes the focus to a text widget inside it, so the focused widget is usually a
    // descendant of the entry and not the entry itself.
    EXPECT_TRUE(focus == &field->entry() || focus->is_ancestor(field->entry()));
    EXPECT_TRUE(field->isFocused());
    EXPECT_FALSE(focusChanges.empty());
    // Just the last report is fixed. Showing the window may already have moved the focus, so the
    // number of reports before it is left open.
    EXPECT_TRUE(focusChanges.back());

    // Typing brings in the clear button; clearing empties the text and keeps the focus.
    EXPECT_FALSE(field->showsClearButton());
    field->entry().set_text("abc");
    EXPECT_EQ(text.get(), "abc");
    EXPECT_TRUE(field->showsClearButton());
    field->clearButton().activate();
    // Activating a GTK button emits its click a moment later, so the main loop has to run before
    // the text is empty.
    ASSERT_TRUE(runMainLoopUntil([&] { return text.get().empty(); }, 3s));
    EXPECT_EQ(std::string(field->entry().get_text()), "");
    EXPECT_FALSE(field->showsClearButton());
    // The focus is read again because using the clear button could have moved it away from the
    // field.
    focus = shown.window.get_focus();
    EXPECT_TRUE(focus == &field->entry() || (focus && focus->is_ancestor(field->entry())));
    // The owner's text reaches the field.
    text = "from the owner";
    EXPECT_EQ(std::string(field->entry().get_text()), "from the owner");
}

TEST(VeruToast, ShowsReplacesAndClearsOnClick) {
    // Time moves only when the test advances it, so the 3.5 second duration can be checked exactly
    // and without waiting.
    test::ManualScheduler scheduler;
    quarn::Property<VeruToast::Message> message;
    auto* toast = Gtk::make_managed<VeruToast>(message, VeruToast::Edge::bottom, 3.5, scheduler);
    ShownWindow shown(*toast);
    EXPECT_FALSE(toast->isShowing());

    // The property is the toast's only input: setting a message shows it, and the toast empties
    // the property when the time is up or the card is clicked.
    message = VeruToastMessage("Added to Reading List");
    EXPECT_TRUE(toast->isShowing());
    EXPECT_EQ(std::string(toast->textLabel().get_text()), "Added to Reading List");
    EXPECT_EQ(toast->symbol().symbol(), "checkmark.circle");
    EXPECT_EQ(toast->lastAnnouncement(), "Added to Reading List");
    EXPECT_EQ(test::findWidgetByName(GTK_WIDGET(toast->gobj()), "veru-toast"), GTK_WIDGET(toast->card().gobj()));

    // A newer message replaces the text at once and gets a full duration of its own.
    scheduler.advance(1s);
    message = VeruToastMessage::failure("Lesezeichen nicht gespeichert");
    EXPECT_EQ(std::string(toast->textLabel().get_text()), "Lesezeichen nicht gespeichert");
    EXPECT_EQ(toast->symbol().symbol(), "exclamationmark.circle") << "the kind, not the wording";
    // This is 4 seconds after the first message, past its end at 3.5. A timer left over from it
    // would have cleared the second message by now.
    scheduler.advance(3s);
    EXPECT_TRUE(message.get());
    // The second message came at 1 second, so its own 3.5 seconds end at 4.5, which this step
    // reaches exactly.
    scheduler.advance(500ms);
    EXPECT_FALSE(message.get());
    // The message is gone at once, but the card is removed later from the real main loop, which
    // the manual scheduler does not drive.
    ASSERT_TRUE(runMainLoopUntil([&] { return toast->card().get_parent() == nullptr; }, 5s)) << "the card leaves";

    // A click on the card clears it before its time.
    message = VeruToastMessage("Saved");
    ASSERT_TRUE(toast->isShowing());
    GtkGesture* click = clickGestureOf(toast->card());
    ASSERT_NE(click, nullptr);
    // The arguments are the number of presses and the position. They must be written as doubles,
    // because variable arguments are not converted.
    g_signal_emit_by_name(click, "released", 1, 10.0, 10.0);
    EXPECT_FALSE(message.get());
    // No main loop has run since the click, so this shows that the state follows the message and
    // does not wait for the card to be removed.
    EXPECT_FALSE(toast->isShowing());
}

TEST(VeruCommandPalette, KeysSelectionScrollingAndEmptyState) {
    quarn::Property<std::string> query;
    quarn::Property<int> selection;
    std::vector<std::string> ran;
    int dismissed = 0;
    auto* palette = Gtk::make_managed<VeruCommandPalette>(
        query, selection,
        VeruCommandPalette::Options{.placeholder = "Search commands",
                                    .hint = "Return to run",
                                    .maxListHeight = 200,
                                    .onRun = [&](const VeruCommandItem& item) { ran.push_back(item.id); },
                                    .onDismiss = [&] { ++dismissed; }});
    std::vector<VeruCommandItem> items;
    // Thirty rows cannot fit into the 200 points allowed for the list, so reaching a late row has
    // to scroll. Every other row has a subtitle, so the rows are not all alike.
    for (int i = 0; i < 30; ++i) {
        items.push_back({"row" + std::to_string(i), "globe", "Row " + std::to_string(i), i % 2 ? "subtitle" : "",
                         i == 0 ? "Ctrl+T" : ""});
    }
    palette->setItems(items);
    ShownWindow shown(*palette, 420, 400);
    GtkEventController* keys = captureKeys(palette->field().entry());
    ASSERT_NE(keys, nullptr);

    // Compares the row's bounds, measured relative to the list, with the list's height. Half a
    // point of slack on each side absorbs fractional scroll positions. A row that does not exist
    // or has no bounds yet counts as not visible, so the function can be polled while layout is
    // still going on.
    auto rowVisible = [&](int index) {
        Gtk::Button* row = palette->row(static_cast<size_t>(index));
        graphene_rect_t bounds;
        if (!row || !gtk_widget_compute_bounds(GTK_WIDGET(row->gobj()), GTK_WIDGET(palette->list().gobj()), &bounds)) {
            return false;
        }
        return bounds.origin.y >= -0.5 && bounds.origin.y + bounds.size.height <= palette->list().get_height() + 0.5;
    };
    EXPECT_LE(palette->list().get_height(), 200);
    EXPECT_FALSE(palette->showsEmptyPlaceholder());

    // The selection starts at 0, so twenty steps down select row 20, well below the part first
    // shown.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(press(keys, GDK_KEY_Down));
    EXPECT_EQ(selection.get(), 20);
    // The selection changes at once, while scrolling needs the main loop, hence the wait.
    ASSERT_TRUE(runMainLoopUntil([&] { return rowVisible(20); }, 3s)) << "the selected row is scrolled into view";
    EXPECT_GT(palette->list().get_vadjustment()->get_value(), 0);
    g_signal_emit_by_name(palette->field().entry().gobj(), "activate");
    EXPECT_EQ(ran, std::vector<std::string>{"row20"});

    // Typing resets the selection and the list comes back to the first row.
    palette->field().entry().set_text("r");
    // Without the reset, Return after typing could run a row chosen for the earlier query.
    EXPECT_EQ(selection.get(), 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return rowVisible(0); }, 3s));
    // Showing the first row does not require scrolling right to 0: a few points of offset remain
    // acceptable as long as the row is fully visible.
    EXPECT_LE(palette->list().get_vadjustment()->get_value(), 6) << "the smallest scroll that shows the row";

    // Clicking a row runs it without moving the selection.
    palette->row(3)->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return ran.size() == 2; }, 3s));
    EXPECT_EQ(ran.back(), "row3");
    // The click passes its own row to the handler. Had it gone through the selection, the command
    // run would have been row 0.
    EXPECT_EQ(selection.get(), 0);

    EXPECT_TRUE(press(keys, GDK_KEY_Escape));
    EXPECT_EQ(dismissed, 1);

    // No rows: "No result" at 110 points; Return runs nothing; moves stay at 0.
    palette->setItems({});
    EXPECT_TRUE(palette->showsEmptyPlaceholder());
    EXPECT_FALSE(palette->list().get_visible());
    ASSERT_TRUE(test::waitForFrame(*palette));
    GtkWidget* empty = test::findWidgetByName(GTK_WIDGET(palette->gobj()), "veru-palette-empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(gtk_widget_get_height(empty), 110);
    bool saysNoResult = false;
    // The label is searched for among the children of the placeholder's inner container, so the
    // test does not depend on which place it has there.
    for (GtkWidget* w = gtk_widget_get_first_child(gtk_widget_get_first_child(empty)); w; w = gtk_widget_get_next_sibling(w)) {
        if (GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "No result") saysNoResult = true;
    }
    EXPECT_TRUE(saysNoResult);
    // Down is still consumed with no rows, so it does not fall through to the text field, and the
    // selection does not move below 0 or past the end.
    EXPECT_TRUE(press(keys, GDK_KEY_Down));
    EXPECT_EQ(selection.get(), 0);
    g_signal_emit_by_name(palette->field().entry().gobj(), "activate");
    // The count still stands at the two commands run earlier.
    EXPECT_EQ(ran.size(), 2u);

    // An empty hint drops the footer and its hairline.
    palette->setHint("");
    int visibleLines = 0;
    // Looks at the palette's direct children only. The one separator that stays visible does not
    // depend on the hint.
    for (Gtk::Widget* w = palette->get_first_child(); w; w = w->get_next_sibling()) {
        if (GTK_IS_SEPARATOR(w->gobj()) && w->get_visible()) ++visibleLines;
    }
    EXPECT_EQ(visibleLines, 1);
    EXPECT_EQ(test::findWidgetByName(GTK_WIDGET(palette->gobj()), "veru-palette-field"),
              GTK_WIDGET(palette->field().entry().gobj()));
}

TEST(VeruReaderView, RendersTheArticleInEachThemeAndSharesPreferences) {
    test::ScratchFolder folder;
    // Both reader views get this same object, which is how a change made in one reaches the other.
    UserDefaults defaults(folder / "defaults.json");
    // The blocks cover the known kinds plus "H1" in capitals. Their order matters: the font checks
    // below pick blocks 0 and 5 by position.
    const ReaderArticle article{"A Quiet Afternoon",
                                "By A. Writer",
                                {{"h2", "The river"},
                                 {"p", "The water ran slowly past the mill, and nobody was in a hurry to go anywhere."},
                                 {"li", "Bread"},
                                 {"quote", "Nothing is lost."},
                                 {"pre", "let x = 1"},
                                 {"H1", "Shouting heading"},
                                 {"h3", "Afterwards"}}};
    int closed = 0;
    Gtk::Box box(Gtk::Orientation::HORIZONTAL);
    // Equal halves give both views the same size, so one sample point serves for both.
    box.set_homogeneous(true);
    auto* reader = Gtk::make_managed<VeruReaderView>(article, Url::parse("https://news.example.org/story"), true,
                                                     [&] { ++closed; }, defaults);
    auto* second = Gtk::make_managed<VeruReaderView>(article, std::nullopt, false, nullptr, defaults);
    box.append(*reader);
    box.append(*second);
    ShownWindow shown(box, 900, 500);
    // The scheme is forced so that the colours checked below do not depend on the desktop's own
    // setting.
    VeruAppearance::force(shown.window, ColorScheme::dark);
    ASSERT_TRUE(test::waitForFrame(shown.window));

    // Toolbar: host, reading time; no close button without an action.
    EXPECT_EQ(std::string(reader->hostLabel().get_text()), "news.example.org");
    EXPECT_EQ(std::string(second->hostLabel().get_text()), "");
    // A text of a few dozen words still reads as one minute, not zero.
    EXPECT_EQ(std::string(reader->readingTimeLabel().get_text()), "\u00b7 1 min read");
    ASSERT_NE(reader->closeButton(), nullptr);
    // With no close action there is no button object at all, so callers have to expect null.
    EXPECT_EQ(second->closeButton(), nullptr);
    reader->closeButton()->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return closed == 1; }, 3s));
    EXPECT_EQ(test::findWidgetByName(GTK_WIDGET(shown.window.gobj()), "reader"), GTK_WIDGET(reader->gobj()));

    // Type at the default size 18.
    EXPECT_NEAR(fontSizeOf(reader->titleLabel()), 30.6, 1e-3);
    ASSERT_NE(reader->bylineLabel(), nullptr);
    EXPECT_NEAR(fontSizeOf(*reader->bylineLabel()), 14.4, 1e-3);
    ASSERT_EQ(reader->blockWidgets().size(), 7u);
    EXPECT_NEAR(fontSizeOf(*dynamic_cast<Gtk::Label*>(reader->blockWidgets()[0])), 23.4, 1e-3);
    // Block 5 is "H1". Kinds are case-sensitive, so it gets the base size 18 and not the heading's
    // 1.3 × 18 = 23.4.
    EXPECT_NEAR(fontSizeOf(*dynamic_cast<Gtk::Label*>(reader->blockWidgets()[5])), 18, 1e-3) << "capitals: a paragraph";
    EXPECT_LE(reader->titleLabel().get_width(), 684);

    // The three themes: automatic follows the window (dark here), paper and dark force theirs.
    const int x = 4, y = reader->get_height() - 4;
    expectColor(pixel(*reader, x, y), Veru::background.dark, "automatic in a dark window");
    EXPECT_EQ(VeruAppearance::schemeOf(reader->titleLabel()), ColorScheme::dark);
    defaults.setReaderTheme("paper");
    ASSERT_TRUE(test::waitForFrame(shown.window));
    EXPECT_EQ(reader->theme(), ReaderTheme::paper);
    expectColor(pixel(*reader, x, y), {0.976, 0.957, 0.918}, "paper");
    // Only the shared defaults were changed; neither view was told. Both must therefore be
    // watching them.
    expectColor(pixel(*second, x, y), {0.976, 0.957, 0.918}, "paper, shared live");
    EXPECT_EQ(VeruAppearance::schemeOf(reader->titleLabel()), ColorScheme::light);
    defaults.setReaderTheme("dark");
    // The window turns light just after the theme turns dark. A view that still followed its
    // window would come out light here.
    VeruAppearance::force(shown.window, ColorScheme::light);
    ASSERT_TRUE(test::waitForFrame(shown.window));
    expectColor(pixel(*reader, x, y), Veru::obsidian, "dark in a light window");
    EXPECT_EQ(VeruAppearance::schemeOf(reader->titleLabel()), ColorScheme::dark);
    // A text that names no theme falls back to automatic, so the view takes up the window's light
    // scheme again.
    defaults.setReaderTheme("sepia");  // unknown: automatic
    ASSERT_TRUE(test::waitForFrame(shown.window));
    expectColor(pixel(*reader, x, y), Veru::background.light, "unknown text in a light window");

    // Text size buttons, shared by every reader view and stored.
    reader->largerButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return defaults.readerFontSize() == 19; }, 3s));
    // The button was pressed in the first view and the size is read in the second: 19 × 1.7 =
    // 32.3.
    EXPECT_NEAR(fontSizeOf(second->titleLabel()), 19 * 1.7, 1e-3);
    defaults.setReaderFontSize(40);  // stored by other means: read as 30
    EXPECT_EQ(reader->fontSize(), 30);
    reader->largerButton().activate();
    // This reads the stored number itself, which was 40 until the press. One larger than 40 is
    // clamped to 30, and waiting for that value shows that the press wrote the corrected size
    // back.
    ASSERT_TRUE(runMainLoopUntil([&] { return defaults.doubleValue("readerFontSize") == 30.0; }, 3s));
    reader->smallerButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return defaults.readerFontSize() == 29; }, 3s));
}

TEST(VeruReaderView, ProgressFollowsScrolling) {
    UserDefaults defaults(std::nullopt);
    ReaderArticle article{"Long", std::nullopt, {}};
    for (int i = 0; i < 60; ++i) article.blocks.push_back({"p", "Paragraph " + std::to_string(i) + " of a long article."});
    auto* reader = Gtk::make_managed<VeruReaderView>(article, std::nullopt, true, nullptr, defaults);
    ShownWindow shown(*reader, 600, 400);
    auto adjustment = reader->scroller().get_vadjustment();
    // The content's height is known only after layout. More than 1 point of scrolling is needed,
    // because less than that counts as nothing to scroll and progress would stay at 0.
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > adjustment->get_page_size() + 1; }, 3s));
    // The upper limit less the page size is the furthest the view can scroll.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    // Comparing with exactly 1 works because the measured value is clamped at the end and the two
    // ends are written however small the change is.
    ASSERT_TRUE(runMainLoopUntil([&] { return reader->progress() == 1; }, 3s)) << "the very end writes exactly 1";
    adjustment->set_value(0);
    ASSERT_TRUE(runMainLoopUntil([&] { return reader->progress() == 0; }, 3s)) << "back at the top writes exactly 0";

    // A short article (not taller than the view) stays at 0.
    UserDefaults other(std::nullopt);
    auto* shortReader = Gtk::make_managed<VeruReaderView>(ReaderArticle{"Short", std::nullopt, {{"p", "One line."}}},
                                                          std::nullopt, true, nullptr, other);
    ShownWindow shortShown(*shortReader, 600, 800);
    // With nothing to scroll, the adjustment clamps the 5 back into its range, so this must not
    // count as progress.
    shortReader->scroller().get_vadjustment()->set_value(5);
    // No change is expected, so there is no condition to wait for. Pending work is run instead, to
    // give a wrong update the chance to happen.
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(shortReader->progress(), 0);
}

TEST(DesignComponents, TabProgressAndSmallPiecesFollowTheirRules) {
    // Shared by all three tabs, it records which of them holds the selection plate, so that the
    // plate can move from one tab to another.
    auto ns = std::make_shared<VeruTabNamespace>();
    int closes = 0;
    auto makeTab = [&](std::string title, bool selected, bool pinned) {
        auto* icon = Gtk::make_managed<VeruSymbolView>("globe", 14);
        return Gtk::make_managed<VeruTab>(VeruTab::Options{.title = std::move(title),
                                                           .isSelected = selected,
                                                           .isPinned = pinned,
                                                           .accent = DynamicColor::fixed(Veru::violet),
                                                           .tabNamespace = ns,
                                                           .closeLabel = "Close Tab",
                                                           .onClose = [&] { ++closes; }},
                                          *icon);
    };
    auto* pinned = makeTab("A long pinned title that is never shown", false, true);
    // Two hundred wide letters are far more than 210 points, so this tab has to stop at its upper
    // limit.
    auto* longTab = makeTab(std::string(200, 'W'), true, false);
    auto* emptyTab = makeTab("", false, false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    for (auto* tab : {pinned, longTab, emptyTab}) row->append(*tab);

    auto* line = Gtk::make_managed<VeruProgressIndicator>(0.429, VeruProgressIndicator::Style::line, 3, "");
    auto* ring = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::ring, 3, "Syncing");
    auto* toolbar = Gtk::make_managed<VeruToolbar>(Veru::Density::compact, false, 12);
    auto* firstControl = Gtk::make_managed<Gtk::Label>("first");
    toolbar->append(*firstControl);
    toolbar->append(*Gtk::make_managed<Gtk::Label>("second"));
    auto* header = Gtk::make_managed<VeruSectionHeader>("Recently Closed");
    auto* glyph = Gtk::make_managed<VeruSiteGlyph>(nullptr, "\u00e9cole.fr", 32, DynamicColor::fixed(Veru::blue));
    auto* chip = Gtk::make_managed<VeruChip>("Reading", std::nullopt, DynamicColor::fixed(Veru::violet), false);
    // An action title is given without an action, which the check on the button further down
    // relies on.
    auto* empty = Gtk::make_managed<VeruEmptyState>("tray", "Nothing here", "", "Add", nullptr);

    Gtk::Box column(Gtk::Orientation::VERTICAL, 8);
    // The list type is spelled out because the pointers have different types and a common one
    // cannot be deduced from them.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{row, line, ring, toolbar, header, glyph, chip, empty}) {
        column.append(*w);
    }
    ShownWindow shown(column, 700, 500);

    // Tabs: pinned 36 with no title or close button; long titles stop at 210; empty ones are 92.
    EXPECT_EQ(pinned->get_width(), 36);
    EXPECT_FALSE(pinned->titleLabel().get_visible());
    EXPECT_EQ(longTab->get_width(), 210);
    EXPECT_EQ(emptyTab->get_width(), 92);
    EXPECT_TRUE(longTab->showsCloseButton()) << "selected";
    EXPECT_FALSE(emptyTab->showsCloseButton());
    emptyTab->setHovering(true);
    EXPECT_TRUE(emptyTab->showsCloseButton()) << "hovered";
    EXPECT_EQ(emptyTab->plate(), VeruTabLayout::Plate::hover);
    emptyTab->closeButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return closes == 1; }, 3s));
    // The tab is still hovered, so the missing action alone takes the button away.
    emptyTab->setOnClose(nullptr);
    EXPECT_FALSE(emptyTab->showsCloseButton()) << "no action, no button";
    // Hovering would bring in the button on an ordinary tab with a close action; being pinned
    // overrides it.
    pinned->setHovering(true);
    EXPECT_FALSE(pinned->showsCloseButton());
    EXPECT_EQ(ns->source(), longTab);
    // Both changes are made inside one animation block, so the old tab's giving up the plate and
    // the new one's taking it belong to the same movement.
    withAnimation(MotionToken::standard, [&] {
        longTab->setSelected(false);
        emptyTab->setSelected(true);
    });
    EXPECT_EQ(ns->source(), emptyTab) << "the plate moves to the newly selected tab";

    // Progress: accessibility text, and the filled part follows the value.
    EXPECT_EQ(line->accessibleLabel(), "Loading");
    EXPECT_EQ(line->accessibleValue(), "42 %");
    EXPECT_EQ(ring->accessibleLabel(), "Syncing");
    EXPECT_EQ(ring->accessibleValue(), "");
    // It has no value, which would make a line slide, but a ring draws a fixed quarter instead.
    EXPECT_FALSE(ring->isSliding()) << "the ring never spins";
    line->setProgress(std::nullopt);
    // Compared with the motion policy in force and not with true, since the desktop running the
    // test may have reduced motion switched on.
    EXPECT_EQ(line->isSliding(), VeruEnvironment::policy(*line).allowsDecorativeMotion());

    // Toolbar: no inset when not floating; density reaches the controls.
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(firstControl->gobj()), GTK_WIDGET(toolbar->gobj()), &bounds));
    EXPECT_EQ(bounds.origin.x, 0);
    EXPECT_EQ(toolbar->row().get_spacing(), 2);
    // The label was never given a density. It is looked up through the toolbar that contains it.
    EXPECT_EQ(VeruEnvironment::density(*firstControl), Veru::Density::compact);
    toolbar->setFloating(true);
    // The padding shows in the bounds only after a new layout, so a frame has to pass before
    // measuring again.
    ASSERT_TRUE(test::waitForFrame(*toolbar));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(firstControl->gobj()), GTK_WIDGET(toolbar->gobj()), &bounds));
    EXPECT_EQ(bounds.origin.x, 8) << "a floating row is padded 8 by 6, compact or not";

    EXPECT_EQ(std::string(header->get_text()), "RECENTLY CLOSED");
    EXPECT_EQ(glyph->letter(), "\u00c9");
    // The letter is 0.58 of the glyph's size: 32 × 0.58 = 18.56. A favicon uses 0.6 instead, so 16
    // gives 9.6 below.
    EXPECT_NEAR(glyph->letterPointSize(), 18.56, 1e-9);
    // This one is never put into a window: its letter and sizes must be known without layout.
    Favicon favicon(nullptr, "news.example", 16);  // a 9.6-point letter, clipped at 3.52
    EXPECT_EQ(favicon.letter(), "N");
    EXPECT_NEAR(favicon.letterPointSize(), 9.6, 1e-9);
    // Unselected, the chip is filled with its tint at 0.14 opacity. Selecting it changes the text
    // to white.
    EXPECT_EQ(chip->fill(), DynamicColor::fixed(Veru::violet.opacity(0.14)));
    chip->setSelected(true);
    EXPECT_EQ(chip->foreground(), DynamicColor::fixed(Rgba::white(1)));
    EXPECT_FALSE(empty->hasMessage());
    EXPECT_FALSE(empty->hasButton()) << "an action title without an action shows no button";

    // Sidebar: the hairline on the inner side, a fade only under reduced motion.
    Gtk::Label content("sidebar");
    VeruSidebar leading(VeruSidebar::Edge::leading, content);
    EXPECT_TRUE(leading.hairlineOnTrailingSide());
    leading.setEdge(VeruSidebar::Edge::trailing);
    EXPECT_FALSE(leading.hairlineOnTrailingSide());
    leading.setEdge(VeruSidebar::Edge::top);
    // For the top edge neither side is the inner one, so the hairline must not be taken for a
    // trailing one.
    EXPECT_FALSE(leading.hairlineOnTrailingSide());
    // Reduced motion replaces the movement from the edge by a plain fade, whichever edge the
    // sidebar is on.
    EXPECT_EQ(VeruSidebar::transition({.reduceMotion = true}, VeruSidebar::Edge::leading), VeruTransition::opacity());
    EXPECT_EQ(VeruSidebar::transition({}, VeruSidebar::Edge::trailing),
              VeruTransition::moveAndFade(VeruSidebar::Edge::trailing));
}

// A row text with a site icon draws what a favicon and the row text beside it
// in a box drew, pixel for pixel, and asks for the same room.
// A title draws as one laid out for the room it has and cut short there with an
// ellipsis, whether it fits or not, in either writing direction, also after the
// row was narrower before.
TEST(VeruRowText, TitlesDrawAsLaidOutForTheirRoomWhetherTheyFitOrNot) {
    struct Case {
        const char* what;
        std::string title;
        // A negative number leaves spare room: -40 makes the row 40 wider than the title. With 1
        // the title is a single point too wide, the smallest case that must be cut.
        int shortOf;  // the room is the title's width less this
    };
    const std::string ltr = "Morning news", rtl = "\u05d7\u05d3\u05e9\u05d5\u05ea \u05d4\u05d1\u05d5\u05e7\u05e8";
    const Case cases[] = {
        {"room to spare", ltr, -40},  {"just fits", ltr, 0},  {"one point short", ltr, 1},
        {"right to left, room to spare", rtl, -40}, {"right to left, just fits", rtl, 0},
        {"right to left, one point short", rtl, 1},
    };
    constexpr int kWindowWidth = 480;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    box->append(*spacer);
    ShownWindow shown(*box, kWindowWidth, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VeruRowText::Part title{c.title, {.size = 12.5}, Veru::primary};
        auto* text = Gtk::make_managed<VeruRowText>(title);
        text->set_hexpand(true);
        box->prepend(*text);
        int least, natural, b1, b2;
        text->measure(Gtk::Orientation::HORIZONTAL, -1, least, natural, b1, b2);
        const int width = natural - c.shortOf;
        // The row is laid out at half its width first and then at the full width under test. A
        // layout kept from the narrow pass would still show an ellipsis in the second.
        for (int room : {width / 2, width}) {
            // The spacer claims the rest of the fixed window width, so the expanding row text gets
            // exactly the room wanted. The assertion on the width below confirms it before pixels
            // are compared.
            spacer->set_size_request(kWindowWidth - room, -1);
            ASSERT_TRUE(test::waitForFrame(shown.window));
        }
        ASSERT_EQ(text->get_width(), width);
        const int height = text->get_height();
        GdkPaintable* paintable = gtk_widget_paintable_new(text->gobj());
        const auto drawn = test::painted(width, height, 1, [&](GtkSnapshot* s) {
            gdk_paintable_snapshot(paintable, s, width, height);
        });
        g_object_unref(paintable);

        // Builds the expected picture by hand with Pango, from the same font attributes, so the
        // widget is compared with a plain layout and not with itself.
        auto layout = text->create_pango_layout(c.title);
        PangoAttrList* attrs = VeruText::attributes(title.font);
        pango_layout_set_attributes(layout->gobj(), attrs);
        pango_attr_list_unref(attrs);
        pango_layout_set_single_paragraph_mode(layout->gobj(), TRUE);
        int lineWidth = 0, lineHeight = 0;
        // Measured before the width limit is set, so the height is that of the title on one uncut
        // line.
        layout->get_pixel_size(lineWidth, lineHeight);
        pango_layout_set_ellipsize(layout->gobj(), PANGO_ELLIPSIZE_END);
        pango_layout_set_width(layout->gobj(), width * PANGO_SCALE);
        const GdkRGBA color = VeruDrawing::gdk(Veru::primary.resolve(VeruAppearance::schemeOf(*text)));
        const auto expected = test::painted(width, height, 1, [&](GtkSnapshot* s) {
            // Whole-number division keeps the text on a full pixel: 3 spare points put it 1 down,
            // not 1.5. A half pixel would blur the letters and break the exact comparison.
            graphene_point_t at = GRAPHENE_POINT_INIT(0, static_cast<float>((height - lineHeight) / 2));
            gtk_snapshot_translate(s, &at);
            gtk_snapshot_append_layout(s, layout->gobj(), &color);
        });
        ASSERT_EQ(drawn.size(), expected.size());
        // Makes sure the expected picture is not entirely zero. Two blank pictures would otherwise
        // match and the test would prove nothing.
        EXPECT_NE(std::count(expected.begin(), expected.end(), uint8_t{0}), static_cast<long>(expected.size()));
        EXPECT_EQ(test::worstDifference(drawn, expected), 0);
        // Each case starts with the spacer alone. A row left in place would share the width with
        // the next one.
        box->remove(*text);
    }
}

TEST(VeruRowText, ASiteIconDrawsAsAFaviconBesideTheTextDid) {
    // A 16-point image with a different colour in each corner, so that a moved or flipped icon shows.
    std::vector<guchar> bytes(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Red marks the left half, green is stronger in the top half, and blue rises with x up
            // to 15 × 15 = 225, which still fits a byte. A mirrored or shifted picture therefore
            // changes colours.
            guchar* p = &bytes[static_cast<size_t>(y * 16 + x) * 4];
            p[0] = x < 8 ? 255 : 0;
            p[1] = y < 8 ? 200 : 40;
            p[2] = static_cast<guchar>(x * 15);
            p[3] = 255;
        }
    // The bytes are copied here and the texture keeps its own reference to them, so the local one
    // can be released right after.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    auto image = Glib::wrap(GDK_PAINTABLE(gdk_memory_texture_new(16, 16, GDK_MEMORY_R8G8B8A8, data, 16 * 4)));
    g_bytes_unref(data);

    struct Case {
        const char* what;
        std::string detail;
        VeruRowText::DetailPlace place;
        bool withImage;
        Gtk::TextDirection direction;
    };
    const std::string longTitle = "A title long enough to be cut short with an ellipsis in the row";
    const Case cases[] = {
        {"letter, time after", "3:17 AM", VeruRowText::DetailPlace::trailing, false, Gtk::TextDirection::LTR},
        {"image, time after", "3:17 AM", VeruRowText::DetailPlace::trailing, true, Gtk::TextDirection::LTR},
        {"image, tags below", "#work #docs", VeruRowText::DetailPlace::below, true, Gtk::TextDirection::LTR},
        {"letter, no detail", "", VeruRowText::DetailPlace::below, false, Gtk::TextDirection::LTR},
        {"right to left, letter", "3:17 AM", VeruRowText::DetailPlace::trailing, false, Gtk::TextDirection::RTL},
        {"right to left, image below", "#trips", VeruRowText::DetailPlace::below, true, Gtk::TextDirection::RTL},
    };
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    ShownWindow shown(*column, 260, 400);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VeruRowText::Part title{longTitle, {.size = 12.5}, Veru::primary};
        const VeruRowText::Part detail{c.detail, {.size = 10}, Veru::tertiary};
        // The reference row: a separate favicon and the row text side by side with 8 between them.
        // The row under test draws both itself, with the same icon size of 16 and the same gap of
        // 8.
        auto* before = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* icon = Gtk::make_managed<Favicon>(c.withImage ? image : Glib::RefPtr<Gdk::Paintable>(), "Morning", 16);
        icon->set_valign(Gtk::Align::CENTER);
        auto* texts = Gtk::make_managed<VeruRowText>(title, detail, c.place);
        texts->set_hexpand(true);
        before->append(*icon);
        before->append(*texts);
        auto* after = Gtk::make_managed<VeruRowText>(title, detail, c.place);
        after->setFavicon(c.withImage ? image : Glib::RefPtr<Gdk::Paintable>(), "Morning", 16, 8);
        // The letter comes from "Morning" in both rows and must match even where an image is shown
        // instead of it.
        EXPECT_EQ(after->faviconLetter(), icon->letter());
        EXPECT_EQ(after->showsFaviconImage(), c.withImage);
        // GTK does not pass a direction set on a widget on to its children, so the box, its two
        // children and the single widget are each set.
        for (Gtk::Widget* widget : {static_cast<Gtk::Widget*>(before), static_cast<Gtk::Widget*>(icon),
                                    static_cast<Gtk::Widget*>(texts), static_cast<Gtk::Widget*>(after)})
            widget->set_direction(c.direction);
        // Margins and the height of 28 are the same for both rows, so a difference can come only
        // from what the rows draw.
        for (Gtk::Widget* row : {static_cast<Gtk::Widget*>(before), static_cast<Gtk::Widget*>(after)}) {
            row->set_margin_start(6);
            row->set_margin_end(6);
            row->set_size_request(-1, 28);
            column->append(*row);
        }
        ASSERT_TRUE(test::waitForFrame(shown.window));

        // Asks for the least and the natural size with no limit in the other direction. Equal
        // answers in both directions mean that one row can take the other's place without moving
        // its neighbours.
        for (auto orientation : {Gtk::Orientation::HORIZONTAL, Gtk::Orientation::VERTICAL}) {
            int least[2], wanted[2], b1, b2;
            before->measure(orientation, -1, least[0], wanted[0], b1, b2);
            after->measure(orientation, -1, least[1], wanted[1], b1, b2);
            EXPECT_EQ(least[1], least[0]);
            EXPECT_EQ(wanted[1], wanted[0]);
        }
        // These stop the test if the sizes differ, because the pixel loop uses the first picture's
        // size to read both.
        ASSERT_EQ(after->get_width(), before->get_width());
        ASSERT_EQ(after->get_height(), before->get_height());
        const auto old = test::widgetPixels(*before);
        const auto now = test::widgetPixels(*after);
        ASSERT_EQ(now.pixels.size(), old.pixels.size());
        ASSERT_FALSE(old.pixels.empty());
        // All differing pixels are counted, but only the first one's position is kept, as it is
        // the one found while the count is still 0. The position stays at -1, -1 when the pictures
        // match.
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < old.height; ++y)
            for (int x = 0; x < old.width; ++x)
                if (old.at(x, y) != now.at(x, y) && differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
        EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
        column->remove(*before);
        column->remove(*after);
    }
}
