/*
 * Drives the start page in a live window with real key presses and pointer clicks, and its ambient
 * background in a small window with steerable motion settings. The first fixture opens a browser
 * window, finds a tab's page by walking the widget tree, and its tests then compare the page, its
 * model and the stored settings. The second installs a root with a fake power monitor and counts
 * the frames a background draws. Nearly everything waits by running the main loop until a
 * condition holds, because mapping, focus and drawing arrive later than the call that causes them.
 * Helpers ahead of the fixtures turn widgets into pictures and settings into flat maps.
 */
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "sync/SyncedLibrary.hpp"
#include "design/MotionPolicy.hpp"
#include "design/components/AmbientBackground.hpp"
#include "design/components/AmbientThemeSwatch.hpp"
#include "design/components/HoverRow.hpp"
#include "design/components/VeruAppear.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruRoot.hpp"
#include "design/components/VeruSearchField.hpp"
#include "support/gui/FakePowerProfileMonitor.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/startpage/PrivateExplanation.hpp"
#include "views/startpage/StartPageCustomizer.hpp"
#include "views/startpage/StartPageView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/TabContentView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <cairo.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// The settings object is shared by the windows of the process, so a value left off here would
// reach later tests too. Both fixtures therefore switch animations on in SetUp. The call takes its
// values as C varargs, hence the explicit TRUE or FALSE and the closing nullptr.
void setAnimationsEnabled(bool enabled) {
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", enabled ? TRUE : FALSE, nullptr);
}

// What `widget` (a window or a popover) draws, its own background included,
// as an image surface of its size.
cairo_surface_t* renderedImage(Gtk::Widget& widget) {
    const WidgetPixels drawn = widgetPixels(widget);
    // The caller owns the returned surface and has to destroy it.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, drawn.width, drawn.height);
    // Cairo asks for a flush before its bytes are touched directly, and for the surface to be
    // marked dirty afterwards, so that it doesn't go on using a cached state.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Rows are copied one by one because cairo may pad each row, while the source rows follow one
    // another without a gap. At a width of 300, row 2 starts at element 600 of the source but at
    // byte 2 * stride of the image.
    for (int y = 0; y < drawn.height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, drawn.pixels.data() + static_cast<size_t>(y) * drawn.width,
                    static_cast<size_t>(drawn.width) * 4);
    cairo_surface_mark_dirty(image);
    return image;
}

// The window as drawn, with `popover` (if any) laid over it where it opened,
// as a PNG in $QUARN_SCREENSHOT_DIR when set, for the documentation's
// pictures; nothing otherwise. It waits until the page's entrance has finished.
void screenshot(Gtk::Window& window, Gtk::Widget& page, const std::string& name, Gtk::Popover* popover = nullptr) {
    const char* folder = std::getenv("QUARN_SCREENSHOT_DIR");
    if (!folder) return;
    // A failing ASSERT in here leaves only this helper: the failure is recorded and the calling
    // test carries on.
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (auto* appear : descendants<VeruAppear>(page))
            if (appear->progress() < 1) return false;
        return true;
    }));
    ASSERT_TRUE(waitForFrame(page));
    cairo_surface_t* base = renderedImage(window);
    // These four edges describe the smallest rectangle, in window coordinates, that holds both
    // window and popover. For a window 800 wide and a popover 300 wide at x = -20, left is -20 and
    // right stays 800. The canvas is then 820 wide, with the window painted at x = 20 and the
    // popover at 0.
    double left = 0, top = 0, right = window.get_width(), bottom = window.get_height();
    cairo_surface_t* over = nullptr;
    double overX = 0, overY = 0;
    if (popover) {
        ASSERT_TRUE(waitForFrame(*popover));
        over = renderedImage(*popover);
        // Where the popover's surface sits on the window's, less each widget's place in its surface.
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover->gobj()));
        double px = 0, py = 0, wx = 0, wy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(popover->gobj()), &px, &py);
        gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &wx, &wy);
        // The popup position relates one surface to the other, so the popover's inset is added and
        // the window's is taken off. A popup at 100 with insets of 12 and 20 gives 100 + 12 - 20 =
        // 92.
        overX = gdk_popup_get_position_x(GDK_POPUP(surface)) + px - wx;
        overY = gdk_popup_get_position_y(GDK_POPUP(surface)) + py - wy;
        left = std::min(left, overX);
        top = std::min(top, overY);
        right = std::max(right, overX + popover->get_width());
        bottom = std::max(bottom, overY + popover->get_height());
    }
    cairo_surface_t* canvas =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(right - left)), int(std::ceil(bottom - top)));
    cairo_t* cr = cairo_create(canvas);
    cairo_set_source_surface(cr, base, -left, -top);
    cairo_paint(cr);
    // Painted second so that it lies over the window, which still shows through wherever the
    // popover is transparent.
    if (over) {
        cairo_set_source_surface(cr, over, overX - left, overY - top);
        cairo_paint(cr);
        cairo_surface_destroy(over);
    }
    cairo_destroy(cr);
    const std::string file = std::string(folder) + "/" + name + ".png";
    // An EXPECT rather than an ASSERT, so that the surfaces below are released even when the file
    // can't be written.
    EXPECT_EQ(cairo_surface_write_to_png(canvas, file.c_str()), CAIRO_STATUS_SUCCESS) << file;
    cairo_surface_destroy(canvas);
    cairo_surface_destroy(base);
}

// Leaf values of a JSON document by their dotted paths.
void flatten(const Json& j, const std::string& prefix, std::map<std::string, Json>& out) {
    // Only objects are descended into; an array is stored whole as one leaf, and an empty object
    // leaves no entry. {"startPage": {"showGreeting": true}} becomes the single key
    // "startPage.showGreeting". The empty prefix of the outermost call keeps a leading dot out of
    // the paths.
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) flatten(value, prefix.empty() ? key : prefix + "." + key, out);
        return;
    }
    out[prefix] = j;
}

// The tests call openStartPage first: it fills `window` and `state`, which the other helpers
// dereference without a check.
class StartPageGui : public LiveWindowFixture {
protected:
    void SetUp() override {
        setAnimationsEnabled(true);
        // The most used first among those that start with the typed text.
        auto& library = environment->services().library();
        // Recording "rust traits" twice puts it ahead of "rust lifetimes", which the arrow-key
        // test relies on. "trusty" contains "rust" without starting with it. Four recordings make
        // three distinct queries, the number of rows expected once "rust" is typed.
        for (const char* query : {"rust traits", "rust traits", "rust lifetimes", "trusty"}) library.recordSearch(query);
    }

    // A window with one blank tab, its start page on screen.
    StartPageView* openStartPage(bool isPrivate = false) {
        window = openWindow(isPrivate);
        if (!window) return nullptr;
        state = window->state();
        if (state->tabs().empty()) state->openTab(std::nullopt, true, nullptr, nullptr);
        return waitForStartPage(state->selectedTab());
    }
    StartPageView* startPageOf(const std::shared_ptr<BrowserTab>& tab) {
        // A split shows several content views at once, so the view is matched by its tab rather
        // than by its position. The cast yields null when that tab has no start page.
        for (auto* view : descendants<TabContentView>(window->rootView()->contentArea()))
            if (view->tab() == tab) return dynamic_cast<StartPageView*>(view->startPage());
        return nullptr;
    }
    StartPageView* waitForStartPage(const std::shared_ptr<BrowserTab>& tab) {
        StartPageView* page = nullptr;
        // The page is looked up afresh on each poll, since the views may be rebuilt meanwhile. A
        // height above zero is awaited as well, because a mapped page without a size offers no
        // place to click or pick.
        runMainLoopUntil([&] { return (page = startPageOf(tab)) && page->get_mapped() && page->get_height() > 0; });
        return page;
    }
    // The keyboard is in the field (in its text, inside the entry) and the window is the active one.
    bool fieldFocused(StartPageView& page) {
        auto* field = page.searchField();
        // A window remembers its focus widget even while another window is active, so the focus
        // widget alone wouldn't prove that key presses arrive here.
        if (!field || !gtk_window_is_active(GTK_WINDOW(window->window().gobj()))) return false;
        return holdsFocus(*field);
    }
    bool holdsFocus(VeruSearchField& field) {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->window().gobj()));
        GtkWidget* entry = GTK_WIDGET(field.entry().gobj());
        return focus && (focus == entry || gtk_widget_is_ancestor(focus, entry));
    }
    // False means either that the keys could not be sent or that `done` did not hold within ten
    // seconds. Choose a condition that isn't already true before the press, or the wait proves
    // nothing.
    bool press(const std::string& keys, const std::function<bool()>& done) {
        return pressKeys(GTK_WINDOW(window->window().gobj()), keys) && runMainLoopUntil(done, 10s);
    }
    void shoot(const std::string& name, Gtk::Popover* popover = nullptr) {
        screenshot(window->window(), *window->rootView(), name, popover);
    }
    std::map<std::string, Json> storedSettings() {
        std::map<std::string, Json> leaves;
        std::ifstream in(root.path() / "settings.json");
        // No file gives an empty map, which lets a caller tell "nothing stored yet" from stored
        // values.
        if (!in) return leaves;
        flatten(Json::parse(in), "", leaves);
        return leaves;
    }

    std::shared_ptr<BrowserWindowController> window;
    std::shared_ptr<BrowserWindowState> state;
};

TEST_F(StartPageGui, ANewTabsFieldTakesTheFocusButNotTheOtherSplitPane) {
    StartPageView* first = openStartPage();
    ASSERT_TRUE(first);
    ASSERT_TRUE(runMainLoopUntil([&] { return fieldFocused(*first); }));

    // A second blank tab beside the selected one: the selected page keeps the keyboard.
    auto second = state->openTab(std::nullopt, true, nullptr, nullptr);
    // Pages are fetched per tab and only once they have a size; the focus check that follows would
    // otherwise dereference a page that isn't there yet.
    StartPageView* selected = waitForStartPage(second);
    ASSERT_TRUE(selected);
    ASSERT_TRUE(runMainLoopUntil([&] { return fieldFocused(*selected); }));
    auto firstTab = state->tabs().front();
    state->openSplit(firstTab);
    // The panes may be built anew: look both pages up again.
    StartPageView* split = waitForStartPage(firstTab);
    ASSERT_TRUE(split);
    selected = waitForStartPage(second);
    ASSERT_TRUE(selected && selected != split);
    ASSERT_TRUE(runMainLoopUntil([&] { return fieldFocused(*selected); }));
    // Drawing the other pane and then emptying the queue gives a late focus grab its chance to
    // happen. Without this wait, the two checks below could pass simply because they ran too
    // early.
    ASSERT_TRUE(waitForFrame(*split));
    ASSERT_TRUE(runPendingWork());
    EXPECT_TRUE(fieldFocused(*selected));
    EXPECT_FALSE(holdsFocus(*split->searchField()));
}

TEST_F(StartPageGui, RealKeysOpenAPastSearchOrTheTypedTextInThisTab) {
    StartPageView* page = openStartPage();
    ASSERT_TRUE(page);
    auto tab = state->selectedTab();
    ASSERT_TRUE(runMainLoopUntil([&] { return fieldFocused(*page); }));
    VeruSearchField& field = *page->searchField();
    EXPECT_FALSE(field.showsClearButton());

    ASSERT_TRUE(press("r u s t", [&] { return page->pastSearchRows().size() == 3; }));
    EXPECT_TRUE(field.showsClearButton());
    // From no selection, the first Down reaches row 0 ("rust traits", used twice) and the second
    // row 1 ("rust lifetimes"), the query expected in the opened address.
    ASSERT_TRUE(press("Down Down", [&] { return page->model().selection() == 1; }));
    EXPECT_TRUE(page->pastSearchRows()[1]->isSelected());
    ASSERT_TRUE(press("Return", [&] { return tab->url().has_value(); }));
    EXPECT_EQ(tab->url()->absoluteString(), "zododezozod://results?q=rust%20lifetimes");
    // Still one tab: the search replaced the blank page instead of opening beside it.
    EXPECT_EQ(state->tabs().size(), 1u);

    // The typed text, in another blank tab.
    auto other = state->openTab(std::nullopt, true, nullptr, nullptr);
    StartPageView* second = waitForStartPage(other);
    ASSERT_TRUE(second);
    ASSERT_TRUE(runMainLoopUntil([&] { return fieldFocused(*second); }));
    serve("/typed", "<html><head><title>Typed</title></head><body>typed</body></html>");
    const std::string address = server.url("/typed");
    std::string keys;
    for (char c : address) keys += std::string(c == ':' ? "colon" : c == '/' ? "slash" : c == '.' ? "period" : std::string(1, c)) + " ";
    // Waiting for the complete address keeps Return from being pressed on a half-typed one.
    ASSERT_TRUE(press(keys, [&] { return second->model().query() == address; }));
    ASSERT_TRUE(press("Return", [&] { return other->url().has_value(); }));
    EXPECT_EQ(other->url()->absoluteString(), address);
}

TEST_F(StartPageGui, TheClearButtonEmptiesTheField) {
    StartPageView* page = openStartPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(runMainLoopUntil([&] { return fieldFocused(*page); }));
    VeruSearchField& field = *page->searchField();
    // The button appears only once there is text, so it has to be showing before the pointer can
    // click it.
    ASSERT_TRUE(press("x y", [&] { return field.showsClearButton(); }));
    ASSERT_TRUE(clickWidget(GTK_WIDGET(field.clearButton().gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return page->model().query().empty(); }));
    EXPECT_FALSE(field.showsClearButton());
}

TEST_F(StartPageGui, APrivateWindowSaysSoAndOffersNoCustomizing) {
    StartPageView* page = openStartPage(true);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->greetingLabel(), nullptr);
    EXPECT_EQ(page->customizeButton(), nullptr);
    EXPECT_EQ(page->sectionsColumn(), nullptr);
    ASSERT_TRUE(page->privateExplanation());
    EXPECT_EQ(page->privateExplanation()->rows().size(), 3u);
    EXPECT_TRUE(page->background().isPrivate());
    EXPECT_TRUE(page->searchField());

    // Typing offers no past searches here.
    ASSERT_TRUE(runMainLoopUntil([&] { return fieldFocused(*page); }));
    // The wait is on the model's text, because there are no rows to wait for. In an ordinary
    // window the same four letters bring up three.
    ASSERT_TRUE(press("r u s t", [&] { return page->model().query() == "rust"; }));
    EXPECT_TRUE(page->pastSearchRows().empty());
    shoot("start-page-private");
}

TEST_F(StartPageGui, ADarkThemeDarkensThePageButNotTheCustomizeButton) {
    StartPageView* page = openStartPage();
    ASSERT_TRUE(page);
    // Forcing the window's scheme makes the result independent of the desktop's own light or dark
    // preference.
    VeruAppearance::force(window->window(), ColorScheme::light);
    EXPECT_EQ(VeruAppearance::schemeOf(page->themeScope()), ColorScheme::light);
    shoot("start-page-aurora-light");

    AppSettings settings = environment->settings();
    settings.startPage.ambient = AmbientTheme::obsidian;
    environment->setSettings(settings);
    // Checked without running the main loop in between: setSettings has to reach the page before
    // it returns.
    EXPECT_EQ(page->background().theme(), AmbientTheme::obsidian);
    EXPECT_EQ(VeruAppearance::schemeOf(page->themeScope()), ColorScheme::dark);
    EXPECT_EQ(VeruAppearance::schemeOf(*page->searchField()), ColorScheme::dark);
    ASSERT_TRUE(page->customizeButton());
    // The button follows the window, which is still light, and not the dark scope that the theme
    // lays over the page.
    EXPECT_EQ(VeruAppearance::schemeOf(*page->customizeButton()), ColorScheme::light);

    settings.startPage.ambient = AmbientTheme::cosmos;
    environment->setSettings(settings);
    ASSERT_TRUE(waitForFrame(*page));
    shoot("start-page-cosmos");

    settings.startPage.ambient = AmbientTheme::aurora;
    environment->setSettings(settings);
    // The same scope that was dark under obsidian returns to the window's scheme, so a dark theme
    // leaves nothing behind once it is replaced.
    EXPECT_EQ(VeruAppearance::schemeOf(page->themeScope()), ColorScheme::light);
    VeruAppearance::force(window->window(), ColorScheme::dark);
    ASSERT_TRUE(waitForFrame(*page));
    shoot("start-page-aurora-dark");
}

TEST_F(StartPageGui, EachCustomizerChangeWritesOneFieldAndTheCurrentThemeNothing) {
    StartPageView* page = openStartPage();
    ASSERT_TRUE(page && page->customizeButton());
    ASSERT_TRUE(clickWidget(GTK_WIDGET(page->customizeButton()->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return page->customizePopover()->get_mapped(); }));
    StartPageCustomizer& customizer = *page->customizer();
    ASSERT_TRUE(waitForFrame(customizer));
    shoot("start-page-customizer", page->customizePopover());

    auto before = storedSettings();
    // Before the first write there is no file. The defaults then serve as the baseline; otherwise
    // every stored key would count as changed.
    if (before.empty()) flatten(AppSettings{}.toJson(), "", before);
    // Clicks a control, waits until the settings differ, then compares the stored leaves with
    // those of the previous call. Exactly one path must be new or different. `before` moves on
    // afterwards, so each call sees only its own change and the order of the calls doesn't add up.
    // A key that vanished would not be noticed.
    auto changeWritesOneField = [&](Gtk::Widget& control, const std::string& key) {
        const AppSettings previous = environment->settings();
        ASSERT_TRUE(clickWidget(GTK_WIDGET(control.gobj()))) << key;
        ASSERT_TRUE(runMainLoopUntil([&] { return environment->settings() != previous; })) << key;
        const auto after = storedSettings();
        std::vector<std::string> changed;
        for (const auto& [path, value] : after)
            if (!before.count(path) || before.at(path) != value) changed.push_back(path);
        EXPECT_EQ(changed, std::vector<std::string>{key});
        before = after;
    };
    // "Favorites" (the fourth switch) is the synchronised favorites.
    changeWritesOneField(*customizer.sectionChecks()[0], "startPage.showGreeting");
    // The label is gone from the page altogether rather than hidden, so the accessor returns null.
    EXPECT_EQ(page->greetingLabel(), nullptr);
    changeWritesOneField(*customizer.sectionChecks()[3], "startPage.showSyncedFavorites");
    changeWritesOneField(*customizer.swatches()[3], "startPage.ambient");
    EXPECT_EQ(environment->settings().startPage.ambient, AmbientTheme::cosmos);
    EXPECT_EQ(page->background().theme(), AmbientTheme::cosmos);
    EXPECT_TRUE(customizer.swatches()[3]->isSelected());
    EXPECT_FALSE(customizer.swatches()[1]->isSelected());
    changeWritesOneField(customizer.motionCheck(), "ambientMotionEnabled");
    EXPECT_TRUE(customizer.note().get_visible());

    // The theme already chosen: nothing is stored at all.
    std::filesystem::remove(root.path() / "settings.json");
    // With the file removed just above, a write of any kind would bring it back, even one that
    // stored identical values. Comparing contents couldn't show that.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(customizer.swatches()[3]->gobj())));
    // Nothing is expected to happen, so there is no condition to wait for; emptying the queue lets
    // a possible write take place first.
    ASSERT_TRUE(runPendingWork());
    EXPECT_FALSE(std::filesystem::exists(root.path() / "settings.json"));
    EXPECT_TRUE(customizer.swatches()[3]->isSelected());
}

TEST_F(StartPageGui, TheBackgroundTakesNoClick) {
    StartPageView* page = openStartPage();
    ASSERT_TRUE(page);
    AmbientBackground& background = page->background();
    EXPECT_FALSE(background.get_can_target());
    // What lies under a point of the empty page below the header is never the background.
    const double x = page->get_width() / 2.0, y = page->get_height() - 80.0;
    // The point lies halfway across and 80 above the bottom edge: (500, 620) in a page of 1000 by
    // 700. A widget that can't be a target is passed over by the pick, so something else must be
    // found there.
    Gtk::Widget* picked = page->pick(x, y);
    ASSERT_TRUE(picked);
    EXPECT_NE(picked, &background);
}

// A window of its own whose policy the test steers: power saver through the
// fake monitor, GTK's animation setting, the ambient-motion setting and activity.
class AmbientMotionGui : public ::testing::Test {
protected:
    void SetUp() override {
        setAnimationsEnabled(true);
        monitor = createFakePowerProfileMonitor(false);
        window.set_default_size(320, 200);
        window.set_child(box);
        root = &VeruRoot::install(window, {.powerMonitor = monitor});
        // Gives up the test's own reference. The raw pointer is still used later to switch power
        // saver, which relies on the installed root keeping the monitor alive.
        g_object_unref(monitor);
        window.present();
        // Motion depends on the window being active, so a test that began earlier could find the
        // background still for the wrong reason.
        ASSERT_TRUE(runMainLoopUntil([&] { return window.get_mapped() && window.is_active(); }));
    }
    void TearDown() override {
        // Restored here too, because a failed ASSERT can end a test while animations are switched
        // off.
        setAnimationsEnabled(true);
        window.destroy();
    }
    // The box owns the managed widget, so the returned reference is good only until the widget is
    // removed from it. The wait uses EXPECT because ASSERT can't be used in a function that
    // returns a value.
    AmbientBackground& show(AmbientTheme theme) {
        auto* background = Gtk::make_managed<AmbientBackground>(theme, false);
        box.append(*background);
        // On screen and drawn once: what comes later is its own doing.
        EXPECT_TRUE(runMainLoopUntil([&] { return background->get_mapped() && background->framesDrawn() > 0; }));
        return *background;
    }
    // Frames keep coming while it moves.
    static bool keepsDrawing(AmbientBackground& background) {
        // Three further frames are required, so that a single leftover redraw doesn't pass for
        // motion: starting from 7, the count has to reach 10 within five seconds.
        const int start = background.framesDrawn();
        return runMainLoopUntil([&] { return background.framesDrawn() >= start + 3; }, 5s);
    }
    // No frame of its own: another widget's frame passes and it drew nothing.
    bool drawsNothing(AmbientBackground& background) {
        // The spacer has to be in the box already, which is why the tests append it first.
        // Redrawing it makes the window produce frames even when nothing moves, and an unchanged
        // count across them shows that the background asked for none.
        const int start = background.framesDrawn();
        spacer.queue_draw();
        return waitForFrame(spacer) && waitForFrame(spacer) && background.framesDrawn() == start;
    }

    GPowerProfileMonitor* monitor = nullptr;
    Gtk::Window window;
    Gtk::Box box{Gtk::Orientation::HORIZONTAL};
    Gtk::Label spacer{"·"};
    VeruRoot* root = nullptr;
};

TEST_F(AmbientMotionGui, AnAnimatedThemeMovesOnlyWhileMotionIsAllowed) {
    box.append(spacer);
    AmbientBackground& aurora = show(AmbientTheme::aurora);
    ASSERT_TRUE(aurora.isMoving());
    EXPECT_TRUE(keepsDrawing(aurora));
    // 8e8 seconds are about 25 years, so a time counted from the widget's creation could not pass.
    EXPECT_GT(aurora.drawnTime(), 8e8) << "seconds since 2001";

    // Each of these stops it at once and leaves the still picture at T = 0.
    const std::pair<const char*, std::function<void(bool)>> stoppers[] = {
        {"power saver", [&](bool on) { setFakePowerSaver(monitor, on); }},
        {"animations off", [&](bool on) { setAnimationsEnabled(!on); }},
        {"ambient motion off", [&](bool on) { root->setDecorativeAllowed(!on); }},
    };
    // In each entry `on` means that the stopper is in force, hence the negation in the two whose
    // setters speak of allowing. Each one is released before the next is tried, so that every
    // cause is shown to work alone.
    for (const auto& [name, stop] : stoppers) {
        stop(true);
        EXPECT_FALSE(aurora.isMoving()) << name;
        // The state changes at once, but the still picture needs a frame to be drawn; only after
        // that does the drawn time read 0.
        ASSERT_TRUE(waitForFrame(spacer));
        EXPECT_EQ(aurora.drawnTime(), 0) << name;
        EXPECT_TRUE(drawsNothing(aurora)) << name;
        stop(false);
        EXPECT_TRUE(aurora.isMoving()) << name;
        EXPECT_TRUE(keepsDrawing(aurora)) << name;
    }

    // Another window takes the focus: this one is in the background.
    Gtk::Window other;
    // Activity is the fourth condition. Only the window manager can take it away, so a second
    // window is presented and the loss awaited, not assumed.
    other.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return !window.is_active(); }));
    EXPECT_FALSE(aurora.isMoving());
    other.destroy();
    window.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }));
    EXPECT_TRUE(aurora.isMoving());
}

TEST_F(AmbientMotionGui, StillThemesNeverTick) {
    box.append(spacer);
    for (AmbientTheme theme : {AmbientTheme::obsidian, AmbientTheme::minimal}) {
        AmbientBackground& still = show(theme);
        EXPECT_FALSE(still.isMoving());
        EXPECT_TRUE(drawsNothing(still));
        EXPECT_EQ(still.drawnTime(), 0);
        // Removal ends the managed widget, so `still` must not be used past this line.
        box.remove(still);
    }
}

TEST_F(AmbientMotionGui, SwatchesKeepTheirOwnLookAndSpeakTheirTheme) {
    box.append(spacer);
    // Both window schemes are tried, because a swatch that merely inherited the window's scheme
    // would pass for half of the themes under either one.
    for (ColorScheme windowScheme : {ColorScheme::light, ColorScheme::dark}) {
        VeruAppearance::force(window, windowScheme);
        for (const auto& themeCase : allEnumCases<AmbientTheme>()) {
            auto* swatch = Gtk::make_managed<AmbientThemeSwatch>(themeCase.value, themeCase.value == AmbientTheme::aurora);
            box.append(*swatch);
            ASSERT_TRUE(runMainLoopUntil([&] { return swatch->get_mapped(); }));
            const ColorScheme own = isDark(themeCase.value) ? ColorScheme::dark : ColorScheme::light;
            EXPECT_EQ(VeruAppearance::schemeOf(swatch->preview()), own) << themeCase.raw;
            EXPECT_FALSE(swatch->preview().isMoving()) << "a swatch is always still";
            EXPECT_EQ(std::string(swatch->get_tooltip_text()), subtitle(themeCase.value));
            box.remove(*swatch);
        }
    }
    // This swatch is never placed in a window. Its mark is complete straight from construction, so
    // an initial selection doesn't animate in.
    AmbientThemeSwatch aurora(AmbientTheme::aurora, true);
    EXPECT_EQ(aurora.accessibleLabel(), "Aurora, Slow coloured light");
    EXPECT_TRUE(aurora.isSelected());
    EXPECT_EQ(aurora.markProgress(), 1);
}

}  // namespace
