// The canvas screen of a real browser window with WebKit tabs on loopback
// pages, driven through the X server as a user would.
#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "base/Files.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasHeaderActions.hpp"
#include "canvas/CanvasStore.hpp"
#include "canvas/views/CanvasBoardSurface.hpp"
#include "canvas/views/CanvasBoardView.hpp"
#include "canvas/views/CanvasCardList.hpp"
#include "design/SymbolCatalogue.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "support/ManualScheduler.hpp"
#include "support/app/FakeMainMenuHost.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/MainMenu.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/VeruOverlayHost.hpp"
#include "windows/BrowserWindowState.hpp"

#include <adwaita.h>
#include <algorithm>
#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// A board view over a store of its own, in a plain window, with a host that may
// synchronise.
struct BoardOfItsOwn {
    Gtk::Window window;
    // Declared before the controller, which is built with it in the initialiser list.
    ManualScheduler clock;
    std::shared_ptr<CanvasController> controller;
    CanvasHost host;
    // The window owns the view as its child, so this pointer holds no longer than the window keeps
    // it.
    CanvasBoardView* view = nullptr;

    explicit BoardOfItsOwn(const std::filesystem::path& folder)
        : controller(std::make_shared<CanvasController>(std::make_shared<CanvasStore>(folder), clock)) {
        window.set_default_size(900, 600);
        // Set before the view is built from the host; the board menu then carries the synchronise
        // entry.
        host.canSync = true;
        view = Gtk::make_managed<CanvasBoardView>(controller, host, clock);
        window.set_child(*view);
        window.present();
    }
};

class CanvasScreenGui : public LiveWindowFixture {
protected:
    CanvasScreenGui() {
        // The title "Page a" comes back as the title of the cards the tests make from this page.
        serve("/a", "<!doctype html><title>Page a</title><body style=\"background:#3a7\"><h1>Page a</h1></body>");
    }
    // The menu was built over `host` and the application, so it is taken down before the rest of
    // the fixture.
    ~CanvasScreenGui() override { menu.reset(); }

    // One application serves the tests of the whole process, made on first use. NON_UNIQUE keeps
    // it from handing its activations to another running instance with the same id.
    static Glib::RefPtr<Gtk::Application> sharedApplication() {
        static auto application = [] {
            auto made = Gtk::Application::create("io.quarn.Browser.CanvasScreenTests",
                                                 Gio::Application::Flags::NON_UNIQUE);
            made->register_application();
            return made;
        }();
        return application;
    }

    // Opens a window ready for keys and menus: it waits for the requested width, since the width
    // decides between surface and list, makes the window the front one for the menu, and attaches
    // the shortcuts that showCanvas() relies on.
    std::shared_ptr<BrowserWindowController> shownWindow(int width = 1100, int height = 760) {
        auto window = openWindow();
        window->window().set_default_size(width, height);
        runMainLoopUntil([&] { return window->window().get_width() == width; });
        host.setFront(window->state());
        menu->attachShortcuts(window->window());
        return window;
    }
    // Shows the canvas with its keyboard shortcut and waits for the screen.
    CanvasBoardView* showCanvas(BrowserWindowController& window) {
        // Gives nullptr when the key press fails or the screen does not appear, so callers assert
        // the result before using it. Waiting for the mapped state matters because the overlay can
        // exist before it is on the screen.
        auto& overlays = window.rootView()->overlayHost();
        if (!pressKeys(GTK_WINDOW(window.window().gobj()), "ctrl+shift+b")) return nullptr;
        if (!runMainLoopUntil([&] { return overlays.canvas() && overlays.canvas()->get_mapped(); })) return nullptr;
        return overlays.canvas();
    }
    // Opens the menu button's popover and clicks its item titled `title`.
    static bool choose(Gtk::MenuButton& button, const std::string& title) {
        // False means some step did not come about: the button, its popover, the item, the click
        // or the closing. Callers therefore need a single assertion.
        if (!runMainLoopUntil([&] { return button.get_mapped(); })) return false;
        if (!clickWidget(GTK_WIDGET(button.gobj()))) return false;
        // A menu made when first opened has its popover only once the click arrives.
        Gtk::Popover* popover = nullptr;
        if (!runMainLoopUntil([&] { return (popover = button.get_popover()) != nullptr; })) return false;
        GtkWidget* item = nullptr;
        runMainLoopUntil([&] {
            // The search starts afresh on each pass, so a widget found while the menu was still
            // changing is not clicked later.
            item = nullptr;
            if (!popover->get_mapped()) return false;
            for (auto* widget : descendants<Gtk::Widget>(*popover)) {
                // Items of a submenu page not shown, or of a page still sliding in, are not clickable yet.
                if (!widget->get_mapped() || !widget->get_child_visible()) continue;
                GObject* object = G_OBJECT(widget->gobj());
                // GTK has no public type for the items of a popover menu, so they are recognised
                // by their "text" property. Asking for it first avoids the warning g_object_get
                // would give for widgets without one.
                if (!g_object_class_find_property(G_OBJECT_GET_CLASS(object), "text")) continue;
                gchar* text = nullptr;
                // The text is a copy that belongs to the caller. It may be null, which the
                // comparison checks and g_free accepts.
                g_object_get(object, "text", &text, nullptr);
                if (text && title == text) item = widget->gobj();
                g_free(text);
            }
            return item != nullptr;
        });
        if (!item || !clickWidget(item)) return false;
        // Returns after the popover has closed, so the next choose() does not meet the old menu
        // and its items.
        return runMainLoopUntil([&] { return !popover->get_mapped(); });
    }
    // The button labelled `label` of a dialog.
    static GtkWidget* buttonOf(Gtk::Widget& root, const std::string& label) {
        // The first button with this exact label wins, and nullptr means there is none.
        for (auto* button : descendants<Gtk::Button>(root))
            if (button->get_label().raw() == label) return GTK_WIDGET(button->gobj());
        return nullptr;
    }
    static std::vector<std::string> menuLabels(const Glib::RefPtr<Gio::MenuModel>& model) {
        // Flattens the model: a section gives its labels followed by "|", and an item outside a
        // section gives just its label. A section with A and B followed by an item C reads A, B,
        // "|", C. Items are expected to carry a text label.
        std::vector<std::string> labels;
        for (int i = 0; i < model->get_n_items(); ++i) {
            if (auto section = model->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
                for (auto& label : menuLabels(section)) labels.push_back(label);
                labels.push_back("|");
                continue;
            }
            auto value = model->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
            labels.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
        }
        return labels;
    }
    // The icon names of the first section (the boards).
    static std::vector<std::string> boardIcons(const Glib::RefPtr<Gio::MenuModel>& model) {
        std::vector<std::string> icons;
        // Relies on the boards being the first section of the menu.
        auto boards = model->get_item_link(0, Gio::MenuModel::Link::SECTION);
        for (int i = 0; i < boards->get_n_items(); ++i) {
            // Both the serialised value and the icon made from it are references of ours and are
            // released below.
            GVariant* value = g_menu_model_get_item_attribute_value(boards->gobj(), i, "icon", nullptr);
            GIcon* icon = value ? g_icon_deserialize(value) : nullptr;
            const gchar* const* names = icon && G_IS_THEMED_ICON(icon) ? g_themed_icon_get_names(G_THEMED_ICON(icon))
                                                                        : nullptr;
            // An item without a themed icon gives an empty name instead of being skipped, so
            // positions still match the rows of the menu.
            icons.push_back(names && names[0] ? names[0] : "");
            if (icon) g_object_unref(icon);
            if (value) g_variant_unref(value);
        }
        return icons;
    }
    // No toast and an empty one both read as "".
    static std::string toast(BrowserWindowController& window) { return window.state()->toast().value_or(""); }
    // Reads the board's JSON file itself instead of asking the store for the board, so the tests
    // see what was really written. Queued writes are awaited first, and a file that cannot be read
    // gives nullopt.
    static std::optional<CanvasBoard> onDisk(CanvasController& controller) {
        controller.store().waitForWrites();
        auto folder = *controller.store().directory();
        auto read = files::readWholeFile(folder / (controller.board().id.toString() + ".json"));
        if (read.error) return std::nullopt;
        return CanvasStore::decodeBoard(read.bytes);
    }

    // Declared before the menu, whose initialiser takes it by name.
    FakeMainMenuHost host;
    std::unique_ptr<MainMenu> menu = std::make_unique<MainMenu>(*sharedApplication(), host);
};

// The pointer leads into the board's cards and may dangle once the board changes. Code that needs
// the card for longer copies it. It is null when no card has this kind.
const CanvasCard* lastOfKind(const CanvasBoard& board, CanvasCard::Kind kind) {
    const CanvasCard* found = nullptr;
    for (const auto& card : board.cards)
        if (card.kind == kind) found = &card;
    return found;
}

}  // namespace

TEST_F(CanvasScreenGui, TheAddMenuAddsNotesPagesCapturesAndTheClipboardAndDoneSaves) {
    auto window = shownWindow();
    auto tab = openPage(*window, "/a");
    // The page has to be drawn before a picture of it is asked for further down.
    ASSERT_TRUE(waitForFrame(webViewOf(*tab)));
    auto* screen = showCanvas(*window);
    ASSERT_TRUE(screen);
    auto& controller = screen->controller();
    EXPECT_FALSE(screen->isCompact());
    EXPECT_TRUE(screen->surface());
    EXPECT_EQ(screen->boardName().get_text().raw(), "My canvas");

    // Note: centred on the visible centre, selected, its editor open.
    controller.viewport = VeruViewport{.scale = 1, .offset = {-300, -100}};
    ASSERT_TRUE(choose(screen->addMenu(), "Note"));
    const CanvasCard* note = lastOfKind(controller.board(), CanvasCard::Kind::note);
    ASSERT_TRUE(note);
    EXPECT_DOUBLE_EQ(note->x + note->width / 2, 300);
    EXPECT_DOUBLE_EQ(note->y + note->height / 2, 100);
    EXPECT_EQ(controller.editing(), note->id);
    EXPECT_EQ(controller.selection(), std::set<Uuid>{note->id});

    // Current Page: the tab's title and address.
    ASSERT_TRUE(choose(screen->addMenu(), "Current Page"));
    const CanvasCard* page = lastOfKind(controller.board(), CanvasCard::Kind::tab);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, "Page a");
    EXPECT_EQ(page->url, server.url("/a"));

    // Capture: a PNG of the page, stored with the board.
    ASSERT_TRUE(choose(screen->addMenu(), "Capture of Current Page"));
    // The picture comes back from the web view later, so the card appears some time after the menu
    // has closed.
    ASSERT_TRUE(runMainLoopUntil([&] { return lastOfKind(controller.board(), CanvasCard::Kind::capture); }));
    // A copy, because the cards added below may move the ones the pointer leads to.
    const CanvasCard capture = *lastOfKind(controller.board(), CanvasCard::Kind::capture);
    auto asset = controller.store().assetURL(capture.asset, controller.board().id);
    ASSERT_TRUE(asset);
    // These eight bytes are the PNG signature, so the stored file is known to be a PNG by its
    // content and not by its name.
    EXPECT_TRUE(files::readWholeFile(*asset).bytes.starts_with("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(capture.url, server.url("/a"));

    // Paste: an address alone is a link; with a word after it, text.
    screen->get_clipboard()->set_text("https://x.example/path");
    ASSERT_TRUE(choose(screen->addMenu(), "Paste Link or Text"));
    // The clipboard is read asynchronously too, and the text must not be replaced before the first
    // paste has become a card.
    ASSERT_TRUE(runMainLoopUntil([&] { return lastOfKind(controller.board(), CanvasCard::Kind::link); }));
    EXPECT_EQ(lastOfKind(controller.board(), CanvasCard::Kind::link)->title, "x.example");
    screen->get_clipboard()->set_text("https://x.example/path notes");
    ASSERT_TRUE(choose(screen->addMenu(), "Paste Link or Text"));
    ASSERT_TRUE(runMainLoopUntil([&] { return lastOfKind(controller.board(), CanvasCard::Kind::text); }));
    EXPECT_EQ(lastOfKind(controller.board(), CanvasCard::Kind::text)->text, "https://x.example/path notes");

    // Laid out side by side for the pictures, rather than piled up in the middle.
    controller.mutate([](CanvasBoard& board) {
        // Cards follow one another with a gap of 36, and odd ones sit 60 lower.
        double x = 0;
        for (size_t i = 0; i < board.cards.size(); ++i) {
            board.cards[i].x = x;
            board.cards[i].y = i % 2 ? 60 : 0;
            x += board.cards[i].width + 36;
        }
    });
    controller.fit(screen->surface()->get_width(), screen->surface()->get_height());
    // Cleared so that neither a selection frame nor an open editor appears in the pictures.
    controller.selection = std::set<Uuid>{};
    controller.editing = std::nullopt;
    AdwStyleManager* style = adw_style_manager_get_default();
    for (auto scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
        adw_style_manager_set_color_scheme(style, scheme);
        saveScreenshot(window->window(),
                       scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "canvas-screen-dark.png" : "canvas-screen-light.png");
    }
    // The style manager belongs to the whole process, so a forced scheme would carry over into
    // later tests.
    adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);

    // Done writes the board at once and closes the screen: an edit made just
    // before it is on disk when the screen has gone.
    controller.mutate([](CanvasBoard& board) { board.cards[0].x += 40; });
    // Remembered now, to be compared with the file once the screen is gone; `screen` is not used
    // after the click.
    const double movedX = controller.board().cards[0].x;
    ASSERT_TRUE(controller.isSavePending());
    ASSERT_TRUE(clickWidget(GTK_WIDGET(screen->doneButton().gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return window->state()->veruOverlay() == VeruOverlay::none; }));
    EXPECT_FALSE(controller.isSavePending());
    // Note, page, capture, link and text make the 5 cards.
    EXPECT_EQ(onDisk(controller)->cards.size(), 5u);
    EXPECT_DOUBLE_EQ(onDisk(controller)->cards[0].x, movedX);
}

TEST_F(CanvasScreenGui, EscapeRightAfterAMoveWritesTheBoardAtOnce) {
    auto window = shownWindow();
    openPage(*window, "/a");
    auto* screen = showCanvas(*window);
    ASSERT_TRUE(screen);
    // Held by the test itself, so the board can still be checked after the screen has closed.
    auto controller = window->state()->canvasController();
    ASSERT_TRUE(choose(screen->addMenu(), "Current Page"));
    controller->editing = std::nullopt;
    controller->selection = std::set<Uuid>{};
    // Adding the page left its own save to do. Writing it here means that the save found pending
    // below can come only from the drag.
    controller->saveNow();
    // A copy of the card before the drag, since the one on the board changes with it.
    const CanvasCard card = controller->board().cards[0];
    auto* view = screen->surface()->cardView(card.id);
    ASSERT_TRUE(view);
    ASSERT_TRUE(dragBetween(GTK_WIDGET(view->gobj()), 20, 20, 120, 80));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->board().cards[0].x != card.x; }));
    ASSERT_TRUE(controller->isSavePending());
    const double movedX = controller->board().cards[0].x;

    // The selection goes first; then Escape is Done.
    ASSERT_TRUE(screen->doneButton().grab_focus());
    controller->selection = std::set<Uuid>{};
    ASSERT_TRUE(pressKeys(GTK_WINDOW(window->window().gobj()), "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return window->state()->veruOverlay() == VeruOverlay::none; }));
    EXPECT_FALSE(controller->isSavePending()) << "written without waiting for the delayed save";
    EXPECT_DOUBLE_EQ(onDisk(*controller)->cards[0].x, movedX);
}

TEST_F(CanvasScreenGui, TheBoardMenuSwitchesCreatesRenamesExportsAndDeletes) {
    auto window = shownWindow();
    openPage(*window, "/a");
    auto* screen = showCanvas(*window);
    ASSERT_TRUE(screen);
    auto& controller = screen->controller();
    const Uuid first = controller.board().id;

    // New Canvas opens a new board, listed first with the one checkmark.
    ASSERT_TRUE(choose(screen->boardMenu(), "New Canvas"));
    ASSERT_NE(controller.board().id, first);
    EXPECT_EQ(menuLabels(screen->boardMenuModel()),
              (std::vector<std::string>{"Untitled canvas", "My canvas", "|", "New Canvas", "Rename…",
                                        "Export as Markdown…", "|", "Delete Canvas…", "|"}))
        << "signed out: no synchronisation entry";
    const std::string check(SymbolCatalogue::iconName("checkmark"));
    const std::string other(SymbolCatalogue::iconName("rectangle.3.group"));
    // The new board is both open and changed last, so the checkmark is in the first row.
    EXPECT_EQ(boardIcons(screen->boardMenuModel()), (std::vector<std::string>{check, other}));

    // Choosing the other board opens it with no selection and the default viewport.
    ASSERT_TRUE(choose(screen->addMenu(), "Note"));
    controller.viewport = VeruViewport{.scale = 0.5, .offset = {40, 40}};
    ASSERT_TRUE(choose(screen->boardMenu(), "My canvas"));
    EXPECT_EQ(controller.board().id, first);
    EXPECT_TRUE(controller.selection().empty());
    EXPECT_EQ(controller.viewport(), VeruViewport{});
    EXPECT_EQ(boardIcons(screen->boardMenuModel()), (std::vector<std::string>{other, check}))
        << "opening a board does not change it: the one just written to stays first";

    // Rename with blanks keeps the name and still writes at once.
    ASSERT_TRUE(choose(screen->boardMenu(), "Rename…"));
    // The pointer is set while the dialog is open and null again after it closes, which is what
    // the waits before and after each rename look at.
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->renameDialog() && screen->renameDialog()->get_mapped(); }));
    EXPECT_EQ(screen->renameEntry()->get_text().raw(), "My canvas");
    saveScreenshot(*screen->renameDialog(), "canvas-rename.png");
    screen->renameEntry()->set_text("   ");
    ASSERT_TRUE(clickWidget(buttonOf(*screen->renameDialog(), "Rename")));
    ASSERT_TRUE(runMainLoopUntil([&] { return !screen->renameDialog(); }));
    EXPECT_EQ(controller.board().name, "My canvas");
    EXPECT_FALSE(controller.isSavePending());
    ASSERT_TRUE(choose(screen->boardMenu(), "Rename…"));
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->renameDialog() && screen->renameDialog()->get_mapped(); }));
    screen->renameEntry()->set_text("Trip");
    // Return in the entry has to do the same as the button, so the second rename goes by the
    // keyboard.
    ASSERT_TRUE(pressKeys(GTK_WINDOW(screen->renameDialog()->gobj()), "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !screen->renameDialog(); }));
    EXPECT_EQ(onDisk(controller)->name, "Trip");
    EXPECT_EQ(screen->boardName().get_text().raw(), "Trip");

    // Export offers a file named after the board; cancelling writes and says
    // nothing. (The window's headless tests answer the panel and check the file
    // and the toasts.)
    auto chooser = [] {
        // The file dialog is opened by the window and not by the test, so it is looked up among
        // the process's toplevels.
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* w = GTK_WINDOW(g_list_model_get_item(toplevels, i));
            // The list gave us a reference of our own. It can go at once, because GTK keeps its
            // toplevels itself.
            g_object_unref(w);
            // Hidden windows are passed over, so a dialog that has been closed no longer counts as
            // open.
            if (gtk_widget_get_visible(GTK_WIDGET(w)) && GTK_IS_FILE_CHOOSER(w)) return w;
        }
        return static_cast<GtkWindow*>(nullptr);
    };
    // Cleared first, so a toast found at the end could come only from the export.
    window->state()->toast = std::nullopt;
    ASSERT_TRUE(choose(screen->boardMenu(), "Export as Markdown…"));
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = chooser()) != nullptr; }));
    // The name is a copy that the caller frees.
    char* proposed = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(proposed, "Trip.md");
    g_free(proposed);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(runMainLoopUntil([&] { return chooser() == nullptr; }));
    // Lets work still queued after the closing run, since a toast shown late would otherwise be
    // missed.
    runPendingWork();
    EXPECT_FALSE(window->state()->toast());
    // The window takes the focus back from the closed dialog before it is clicked again.
    ASSERT_TRUE(runMainLoopUntil([&] { return window->window().is_active(); }));

    // Delete names the board and its cards; confirming opens the other board.
    ASSERT_TRUE(choose(screen->addMenu(), "Current Page"));
    ASSERT_TRUE(choose(screen->addMenu(), "Current Page"));
    const Uuid trip = controller.board().id;
    ASSERT_TRUE(choose(screen->boardMenu(), "Delete Canvas…"));
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->deleteDialog() && screen->deleteDialog()->get_mapped(); }));
    EXPECT_EQ(screen->deleteDialog()->get_title().raw(), "Delete “Trip”?");
    EXPECT_TRUE(descendants<Gtk::Label>(*screen->deleteDialog()).size() > 0);
    // The message is one of several labels in the dialog, so they are searched for the exact
    // sentence.
    bool namesCount = false;
    for (auto* label : descendants<Gtk::Label>(*screen->deleteDialog()))
        namesCount |= label->get_text() == "Its 2 cards and their images will be removed from this device.";
    EXPECT_TRUE(namesCount);
    ASSERT_TRUE(clickWidget(buttonOf(*screen->deleteDialog(), "Delete Canvas")));
    // The dialog's answer is handled in the main loop. The open board changing is the sign that
    // the deletion has gone through.
    ASSERT_TRUE(runMainLoopUntil([&] { return controller.board().id != trip; }));
    EXPECT_FALSE(controller.store().board(trip));
    EXPECT_EQ(controller.boards().size(), 1u);
}

TEST_F(CanvasScreenGui, ANarrowScreenListsTheCardsAndTheToggleShowsTheSurface) {
    // The narrowest browser window.
    auto window = shownWindow(731, 760);
    openPage(*window, "/a");
    auto controller = window->state()->canvasController();
    const Date t0 = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    controller->mutate([&](CanvasBoard& b) {
        // Changed at 0, 20 and 10 seconds, the cards are listed as 1, 2, 0, which differs from the
        // order on the board.
        b.addCard(CanvasCard::Kind::link, "Old", "", std::string("https://old.example/"), {}, {}, t0);
        b.addCard(CanvasCard::Kind::link, "Rome trip", "", std::string("https://maps.example/"), {}, {},
                  t0 + std::chrono::seconds(20));
        b.addCard(CanvasCard::Kind::text, "", "Middle", {}, {}, {}, t0 + std::chrono::seconds(10));
    });
    // A copy in the order of adding, so cards[0], [1] and [2] stay "Old", "Rome trip" and "Middle"
    // whatever is changed later.
    const auto cards = controller->board().cards;
    auto* screen = showCanvas(*window);
    ASSERT_TRUE(screen);
    // Whether the screen is compact is settled by its width, which it has only after a layout.
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->isCompact(); })) << screen->get_width();
    ASSERT_TRUE(screen->cardList());
    EXPECT_FALSE(screen->searchField()) << "the toggle stands in the header instead";
    ASSERT_TRUE(screen->viewToggle());
    auto* list = screen->cardList();
    EXPECT_EQ(list->rowIDs(), (std::vector<std::string>{cards[1].id.toString(), cards[2].id.toString(),
                                                         cards[0].id.toString()}));
    // The ids are there first and the row widgets follow later, so anything about views has to be
    // waited for.
    ASSERT_TRUE(runMainLoopUntil([&] { return list->rowViews().size() == 3; }));
    saveScreenshot(window->window(), "canvas-compact-list.png");

    // A query of blanks shows no rows and "No result".
    list->searchField().entry().set_text("   ");
    ASSERT_TRUE(runMainLoopUntil([&] { return list->rowIDs().empty(); }));
    ASSERT_TRUE(list->emptyState());
    bool noResult = false;
    for (auto* label : descendants<Gtk::Label>(*list->emptyState())) noResult |= label->get_text() == "No result";
    EXPECT_TRUE(noResult);
    // Typed and erased a key at a time, the rows are the matching cards, newest change first.
    const std::string old = cards[0].id.toString(), rome = cards[1].id.toString(), middle = cards[2].id.toString();
    // "o" is in "Old" and "Rome trip" but not in "Middle"; "ol" leaves "Old", and "olx" nothing.
    // Going back over the same steps must bring the same rows back.
    const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
        {"o", {rome, old}}, {"ol", {old}}, {"olx", {}}, {"ol", {old}}, {"o", {rome, old}}, {"", {rome, middle, old}}};
    for (const auto& [query, rows] : steps) {
        list->searchField().entry().set_text(query);
        // Checked without running the main loop: the ids have to follow the text within the same
        // call.
        EXPECT_EQ(list->rowIDs(), rows) << query;
    }
    // A change to a card while filtering moves it first.
    list->searchField().entry().set_text("o");
    controller->mutate([&](CanvasBoard& b) {
        auto changed = *b.findCard(cards[0].id);
        changed.text = "now newer";
        // At 30 seconds "Old" passes "Rome trip" at 20, so the two rows change places while the
        // filter stays on.
        b.updateCard(changed, t0 + std::chrono::seconds(30));
    });
    EXPECT_EQ(list->rowIDs(), (std::vector<std::string>{old, rome}));
    ASSERT_TRUE(runMainLoopUntil([&] { return list->rowViews().size() == 2; }));
    list->searchField().entry().set_text("ROME");
    ASSERT_TRUE(runMainLoopUntil([&] { return list->rowIDs().size() == 1; }));

    // The toggle shows the surface, and back.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(screen->viewToggle()->gobj())));
    // From here on `list` must not be used, because the card list is replaced by the surface.
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->surface() != nullptr; }));
    EXPECT_TRUE(screen->showsMapOnPhone());
    EXPECT_TRUE(screen->viewToggle()->isActive());
    ASSERT_TRUE(clickWidget(GTK_WIDGET(screen->viewToggle()->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->cardList() != nullptr; }));

    // The query is the controller's, the one the surface and the wide header's field use.
    EXPECT_EQ(controller->query(), "ROME");
    // The list shown again is a new one: the first went with the surface's turn.
    EXPECT_EQ(screen->cardList()->rowIDs(), std::vector<std::string>{cards[1].id.toString()});
}

TEST_F(CanvasScreenGui, TheListFollowsAQueryTypedAKeyAtATimeAndTheEditsMadeMeanwhile) {
    auto window = shownWindow(731, 760);
    openPage(*window, "/a");
    auto controller = window->state()->canvasController();
    const Date t0 = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // The names repeat every five cards, 8 of each among the 40. "ro" drops Paris and leaves 32,
    // and "rom" drops Rover too and leaves 24.
    const char* names[] = {"Rome trip", "Roman forum", "Paris", "Romance novels", "Rover"};
    controller->mutate([&](CanvasBoard& b) {
        for (int i = 0; i < 40; ++i)
            b.addCard(CanvasCard::Kind::text, names[i % 5] + std::string(" ") + std::to_string(i), "", {}, {}, {},
                      t0 + std::chrono::seconds(i));
    });
    auto* screen = showCanvas(*window);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->cardList() && screen->cardList()->get_mapped(); }));
    auto* list = screen->cardList();
    auto* entry = GTK_EDITABLE(list->searchField().entry().gobj());
    // What a fresh search of the board as it is now lists.
    auto expected = [&] {
        std::vector<std::string> ids;
        for (const auto* card : CanvasHeaderActions::listRows(controller->board(), controller->query()))
            ids.push_back(card->id.toString());
        return ids;
    };
    // The views built are the first rows, in order, once a frame has passed.
    auto viewsFollow = [&] {
        return runMainLoopUntil([&] {
            // Fewer views than ids are fine, as rows out of sight need none, but the views there
            // must match the first ids one by one. No views at all counts as not ready.
            const auto ids = list->rowIDs();
            const auto views = list->rowViews();
            if (views.empty() || views.size() > ids.size()) return false;
            for (size_t i = 0; i < views.size(); ++i)
                if (views[i]->card().id.toString() != ids[i]) return false;
            return true;
        });
    };
    // One key: one change of the text, as typing makes.
    auto type = [&](const char* key) {
        // Inserts at the end of the text. The query's length in bytes serves as a position in
        // characters, which holds for the plain ASCII letters typed here.
        int position = static_cast<int>(controller->query().size());
        gtk_editable_insert_text(entry, key, -1, &position);
    };
    auto erase = [&] {
        // Removes the last character. The query must not be empty, or the range would start at −1;
        // the loop below checks that first.
        const int n = static_cast<int>(controller->query().size());
        gtk_editable_delete_text(entry, n - 1, n);
    };

    for (const char* key : {"r", "o", "m"}) {
        type(key);
        EXPECT_EQ(list->rowIDs(), expected()) << controller->query();
    }
    EXPECT_EQ(controller->query(), "rom");
    ASSERT_TRUE(viewsFollow());
    // Between two keys, one card comes to match the longer query and one stops matching.
    const auto cards = controller->board().cards;
    // Cards 1 and 2 are "Roman forum 1" and "Paris 2". The edit takes one out of the matches for
    // "roma" and brings the other in, so narrowing down the rows found for "rom" without looking
    // at the edit would be wrong both ways.
    controller->mutate([&](CanvasBoard& b) {
        auto paris = cards[2];
        paris.title = "Paris, not Roma";
        b.updateCard(paris, t0 + std::chrono::seconds(100));
        auto roman = cards[1];
        roman.title = "Gone";
        // This change is the newest, at 101 seconds, but the card no longer matches; so Paris,
        // changed at 100, leads the list.
        b.updateCard(roman, t0 + std::chrono::seconds(101));
    });
    type("a");
    const auto found = list->rowIDs();
    EXPECT_EQ(found, expected());
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found.front(), cards[2].id.toString()) << "the card changed last comes first";
    EXPECT_EQ(std::ranges::count(found, cards[1].id.toString()), 0);
    ASSERT_TRUE(viewsFollow());
    // The view must show the new title, not merely stand for the right id.
    EXPECT_EQ(list->rowViews().front()->card().title, "Paris, not Roma");
    type("n");
    type("c");
    EXPECT_EQ(list->rowIDs(), expected()) << controller->query();
    // Each erase shortens the query by one character, so the loop ends with the empty query and
    // the full 40 rows.
    while (!controller->query().empty()) {
        erase();
        EXPECT_EQ(list->rowIDs(), expected()) << controller->query();
    }
    EXPECT_EQ(list->rowIDs().size(), 40u);
    ASSERT_TRUE(viewsFollow());
}

TEST_F(CanvasScreenGui, TheListScrolledFarDownShowsItsLastRowsAndAClickSelectsTheCardShown) {
    auto window = shownWindow(731, 760);
    openPage(*window, "/a");
    auto controller = window->state()->canvasController();
    const Date t0 = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    controller->mutate([&](CanvasBoard& b) {
        // Each card is one second newer than the one before, so "Card 399" heads the list and
        // "Card 0" ends it.
        for (int i = 0; i < 400; ++i)
            b.addCard(CanvasCard::Kind::text, "", "Card " + std::to_string(i), {}, {}, {},
                      t0 + std::chrono::seconds(i));
    });
    auto* screen = showCanvas(*window);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->cardList() && screen->cardList()->get_mapped(); }));
    auto* list = screen->cardList();
    const auto ids = list->rowIDs();
    ASSERT_EQ(ids.size(), 400u);
    ASSERT_TRUE(runMainLoopUntil([&] { return !list->rowViews().empty(); }));
    EXPECT_EQ(list->rowViews().front()->card().id.toString(), ids.front());
    EXPECT_LT(list->rowViews().size(), 40u) << "only the rows near the view are built";

    // To the end: the views built are the last rows, in order, and the last is in view.
    auto scrollers = descendants<Gtk::ScrolledWindow>(*list);
    ASSERT_EQ(scrollers.size(), 1u);
    auto* scroller = scrollers.front();
    auto vertical = scroller->get_vadjustment();
    // Waits until the list has claimed its full height; before that, the end scrolled to would not
    // be the end of the 400 rows.
    ASSERT_TRUE(runMainLoopUntil([&] { return vertical->get_upper() > 10 * vertical->get_page_size(); }));
    // The largest value an adjustment takes is its upper bound less one page.
    vertical->set_value(vertical->get_upper() - vertical->get_page_size());
    // Both conditions are needed: the views must have been exchanged for those at the end, and the
    // last one must be shown.
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto views = list->rowViews();
        return !views.empty() && views.back()->card().id.toString() == ids.back() && views.back()->get_mapped();
    })) << "scrolled to " << vertical->get_value() << " of " << vertical->get_upper();
    const auto views = list->rowViews();
    EXPECT_LT(views.size(), 40u);
    // The views must be the tail of the ids: if 12 were built, they would be the rows from 388 to
    // 399.
    const size_t first = ids.size() - views.size();
    for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->card().id.toString(), ids[first + i]) << i;
    graphene_rect_t bounds;
    // Measured in the coordinates of the scroller, so a row fully in view lies between 0 and its
    // height. The extra 1 below allows for rounding.
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(views.back()->gobj()), GTK_WIDGET(scroller->gobj()), &bounds));
    EXPECT_GE(bounds.origin.y, 0);
    EXPECT_LE(bounds.origin.y + bounds.size.height, scroller->get_height() + 1);
    EXPECT_EQ(views.back()->card().text, "Card 0") << "the oldest change is last";

    // A click on the row shown selects that card.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(views.back()->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->selection().empty(); }));
    // The click goes to a view that came into being by scrolling, so this also shows that such a
    // view acts for the card it displays.
    EXPECT_EQ(controller->selection(), std::set<Uuid>{views.back()->card().id});
}

TEST_F(CanvasScreenGui, AddPageToCanvasFromTheMenuAddsTheTabAndToasts) {
    auto window = shownWindow();
    auto tab = openPage(*window, "/a");
    // The action is activated on the application, as the menu does, and reaches this window
    // because shownWindow() made it the front one.
    g_action_group_activate_action(G_ACTION_GROUP(sharedApplication()->gobj()), "addToCanvas", nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return toast(*window) == "Added to canvas “My canvas”"; }));
    // The canvas screen was never opened here, so the controller must have been made by the action
    // itself.
    auto controller = window->state()->existingCanvasController();
    ASSERT_TRUE(controller);
    ASSERT_EQ(onDisk(*controller)->cards.size(), 1u);
    EXPECT_EQ(onDisk(*controller)->cards[0].url, server.url("/a"));
}

TEST_F(CanvasScreenGui, APrivateWindowOffersNoCaptureAndASignedInWindowOffersSync) {
    // The private window is opened directly, so the front window and the shortcuts have to be set
    // by hand, as shownWindow() does for the others.
    auto window = openWindow(true);
    openPage(*window, "/a");
    host.setFront(window->state());
    menu->attachShortcuts(window->window());
    auto* screen = showCanvas(*window);
    ASSERT_TRUE(screen);
    // Opened by a click before its model is read, because a menu may be made only on first
    // opening.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(screen->addMenu().gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->addMenu().get_popover()->get_mapped(); }));
    // The entry for a capture is missing, and there is no "|" because these items stand outside
    // sections.
    EXPECT_EQ(menuLabels(screen->addMenuModel()),
              (std::vector<std::string>{"Note", "Current Page", "Paste Link or Text"}));
    screen->addMenu().popdown();

    // A host that may synchronise: the entry follows the board's mark.
    BoardOfItsOwn board(root / "Sync");
    Gtk::Window& plain = board.window;
    auto& controller = board.controller;
    auto* view = board.view;
    ASSERT_TRUE(choose(view->boardMenu(), "Synchronize This Canvas"));
    EXPECT_TRUE(controller->board().isSynced);
    EXPECT_FALSE(controller->isSavePending());
    EXPECT_TRUE(view->syncSymbol()->get_visible());
    // With one board the labels start "My canvas", "|", "New Canvas", "Rename…", so the
    // synchronise entry is number 4.
    EXPECT_EQ(menuLabels(view->boardMenuModel())[4], "Stop Synchronizing This Canvas");
    plain.hide();
}

// The board menu is made when it is first opened; whatever happened to the
// boards before that, and after it, is what it shows.
TEST_F(CanvasScreenGui, TheBoardMenuFirstOpenedAfterBoardsChangedShowsThemAsTheyAre) {
    BoardOfItsOwn board(root / "Lazy");
    Gtk::Window& plain = board.window;
    auto& controller = board.controller;
    auto* view = board.view;
    ASSERT_TRUE(runMainLoopUntil([&] { return view->boardMenu().get_mapped(); }));
    // If the model existed already, the rest would test a menu kept up to date and not one made
    // late.
    EXPECT_FALSE(view->boardMenuModel()) << "made before anyone opened it";

    // Renamed, added, deleted and reopened while the menu was never made.
    controller->renameBoard("Trip");
    const Uuid trip = controller->board().id;
    controller->newBoard("Ideas");
    controller->newBoard("Spare");
    // Deletes the open board, which is "Spare", made last. "Trip" and "Ideas" remain, the 2 boards
    // expected below.
    controller->deleteBoard();
    controller->openBoard(trip);
    controller->setSynced(true);

    const std::string check(SymbolCatalogue::iconName("checkmark"));
    const std::string other(SymbolCatalogue::iconName("rectangle.3.group"));
    // Opened from the keyboard, it lists the boards, marks the open one and
    // offers to stop synchronising it.
    auto shownItems = [&] {
        // Reads the texts off the widgets, not the model, so it shows what a user sees. Items that
        // are not shown and empty texts are left out.
        std::vector<std::string> texts;
        for (auto* widget : descendants<Gtk::Widget>(*view->boardMenu().get_popover())) {
            if (!widget->get_mapped() || !widget->get_child_visible()) continue;
            GObject* object = G_OBJECT(widget->gobj());
            if (!g_object_class_find_property(G_OBJECT_GET_CLASS(object), "text")) continue;
            gchar* text = nullptr;
            g_object_get(object, "text", &text, nullptr);
            if (text && *text) texts.push_back(text);
            g_free(text);
        }
        return texts;
    };
    // Key presses reach the window that has the focus, so it must be active before Return is sent.
    ASSERT_TRUE(runMainLoopUntil([&] { return plain.is_active(); }));
    ASSERT_TRUE(view->boardMenu().grab_focus());
    ASSERT_TRUE(pressKeys(GTK_WINDOW(plain.gobj()), "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto* popover = view->boardMenu().get_popover();
        return popover && popover->get_mapped();
    }));
    // The boards come in the order the controller lists them (last changed first).
    auto boardNames = [&] {
        // Asks the controller afresh on each call, so the same lambda serves again after the later
        // changes.
        std::vector<std::string> names;
        for (const auto& board : controller->boards()) names.push_back(board.name);
        return names;
    };
    auto marks = [&] {
        // Gives one icon per board in the same order as the names, with the checkmark at the open
        // one.
        std::vector<std::string> icons;
        for (const auto& board : controller->boards())
            icons.push_back(board.id == controller->board().id ? check : other);
        return icons;
    };
    ASSERT_EQ(boardNames().size(), 2u);
    std::vector<std::string> expected = boardNames();
    expected.insert(expected.end(), {"New Canvas",
                                            "Rename…",
                                            "Stop Synchronizing This Canvas",
                                            "Export as Markdown…",
                                            "Delete Canvas…"});
    // Polled, since the items may still be sliding in when the popover is mapped; on failure the
    // texts found are printed.
    ASSERT_TRUE(runMainLoopUntil([&] { return shownItems() == expected; })) << testing::PrintToString(shownItems());
    EXPECT_EQ(boardIcons(view->boardMenuModel()), marks());

    // The keys move through it as through any menu: down to the second board.
    const std::string second = boardNames()[1];
    // The focus starts at the first board, so one step down reaches the second, and Return opens
    // it.
    ASSERT_TRUE(pressKeys(GTK_WINDOW(plain.gobj()), "Down"));
    ASSERT_TRUE(pressKeys(GTK_WINDOW(plain.gobj()), "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->board().name == second; }));
    // The popover has to be gone before the button is clicked again, or the click would meet the
    // open menu.
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->boardMenu().get_popover()->get_mapped(); }));

    // Once made, it follows later changes too.
    controller->openBoard(trip);
    controller->renameBoard("Plans");
    controller->newBoard("Later");
    ASSERT_TRUE(clickWidget(GTK_WIDGET(view->boardMenu().gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->boardMenu().get_popover()->get_mapped(); }));
    std::vector<std::string> later = boardNames();
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(controller->board().name, "Later");
    // A sorted copy checks which boards there are; `later` keeps the controller's order for the
    // comparison with the menu.
    std::vector<std::string> names = later;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ideas", "Later", "Plans"}));
    // The open board is now "Later", which was never marked, so the entry offers to synchronise
    // again although "Plans" still has its mark.
    later.insert(later.end(),
                 {"New Canvas", "Rename…", "Synchronize This Canvas", "Export as Markdown…", "Delete Canvas…"});
    ASSERT_TRUE(runMainLoopUntil([&] { return shownItems() == later; })) << testing::PrintToString(shownItems());
    EXPECT_EQ(boardIcons(view->boardMenuModel()), marks());
    view->boardMenu().popdown();
    plain.hide();
}
