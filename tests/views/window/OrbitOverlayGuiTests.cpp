// The Command Orbit of a real browser window with a WebKit tab on a loopback
// page, driven through the X server as a user would.
#include "app/AppEnvironment.hpp"
#include "design/components/VeruIconButton.hpp"
#include "support/app/FakeMainMenuHost.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/MainMenu.hpp"
#include "views/window/AddressBar.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/CommandPaletteView.hpp"
#include "views/window/OrbitOverlay.hpp"
#include "views/window/OrbitView.hpp"
#include "views/window/ToolbarView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// GTK's animation setting, which the window reads as reduced motion; restored after the test.
class AnimationSetting {
public:
    explicit AnimationSetting(bool enabled) {
        // The settings object is shared by the whole process, so the old value is read before it
        // is overwritten. Otherwise a changed setting would leak into the tests that run later.
        g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &before_, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", enabled ? TRUE : FALSE, nullptr);
    }
    ~AnimationSetting() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", before_, nullptr); }

private:
    gboolean before_ = TRUE;
};

// Gives each test a window with the application's shortcuts and a page that holds the keyboard and
// copies typed text into its title. Tests press real keys and move the real pointer, so a key's
// path can be followed: the ring, the palette or the address field takes it, or it shows up in the
// page's title.
class OrbitGui : public LiveWindowFixture {
protected:
    OrbitGui() {
        // Typing into the page shows in its title.
        serve("/keys", "<!doctype html><title>Keys</title><body><input id=\"field\" autofocus "
                       "oninput=\"document.title=this.value\"></body>");
    }
    // Members are destroyed in reverse order, which would drop the window before the menu.
    // Resetting the menu first lets it go while the window carrying its shortcuts still exists.
    ~OrbitGui() override { menu.reset(); }

    static Glib::RefPtr<Gtk::Application> sharedApplication() {
        // Created and registered once per process, then shared by the tests. The non-unique flag
        // keeps registration from handing over to another running instance with the same id.
        static auto application = [] {
            auto made = Gtk::Application::create("io.quarn.Browser.OrbitTests", Gio::Application::Flags::NON_UNIQUE);
            made->register_application();
            return made;
        }();
        return application;
    }

    // A window on screen with the application's shortcuts, showing the page
    // that echoes keys, the page holding the keyboard.
    void SetUp() override {
        window = openWindow();
        // The menu sends its commands to the host's front window, so this has to be set before a
        // shortcut is pressed.
        host.setFront(window->state());
        menu->attachShortcuts(window->window());
        tab = openPage(*window, "/keys");
        ASSERT_TRUE(waitForFrame(webViewOf(*tab)));
        // The request is a counter: raising it by one asks for focus again, even if the same
        // request was made before.
        window->state()->pageFocusRequest = window->state()->pageFocusRequest() + 1;
        ASSERT_TRUE(runMainLoopUntil([&] { return pageHasKeyboard(); }));
    }

    BrowserWindowState& state() { return *window->state(); }
    OrbitOverlay& overlay() { return window->rootView()->orbitOverlay(); }
    GtkWidget* page() { return webViewOf(*tab); }
    bool press(const std::string& keys) { return pressKeys(GTK_WINDOW(window->window().gobj()), keys); }
    bool pageHasKeyboard() {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->window().gobj()));
        // The focus may sit on a widget inside the web view, so descendants count as the page too.
        return focus && (focus == page() || gtk_widget_is_ancestor(focus, page()));
    }
    // Ctrl+J with the pointer at a point of the page; waits for the ring to have come out.
    OrbitView* openAt(double x, double y) {
        // The pointer goes first, because the ring opens where the pointer is when the shortcut
        // arrives.
        if (!moveTo(page(), x, y) || !press("ctrl+j")) return nullptr;
        OrbitView* ring = nullptr;
        runMainLoopUntil([&] {
            ring = overlay().ring();
            // A mapped ring is not yet usable: it needs the keyboard, and its buttons are still on
            // their way out. The last button's progress stands for the whole entrance, so a click
            // afterwards meets buttons at rest.
            return ring && ring->get_mapped() && ring->hasAppeared() && ring->has_focus() &&
                   ring->entranceProgress(ring->buttons().size() - 1) >= 0.999;
        });
        if (!ring || !ring->has_focus() || !waitForFrame(*ring)) return nullptr;
        return ring;
    }
    OrbitButton* button(OrbitView& ring, CommandID command) {
        // Null means that the ring does not offer the command.
        for (auto* b : ring.buttons())
            if (b->command() == command) return b;
        return nullptr;
    }
    // A point of `widget` in the orbit layer's coordinates.
    Point inOverlay(GtkWidget* widget, double x, double y) {
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        graphene_point_t out;
        // The conversion fails if the two widgets share no common ancestor; (-1, -1) marks that
        // case.
        if (!gtk_widget_compute_point(widget, GTK_WIDGET(overlay().gobj()), &in, &out)) return {-1, -1};
        return {out.x, out.y};
    }
    // Both are awaited because the layer can still be visible after the flag has been cleared.
    bool closed() { return runMainLoopUntil([&] { return !state().orbitVisible() && !overlay().get_visible(); }); }
    void screenshot(const std::string& name) { saveScreenshot(window->window(), name); }

    FakeMainMenuHost host;
    // Built from the host, which is declared above it so that it exists first and outlives the
    // menu.
    std::unique_ptr<MainMenu> menu = std::make_unique<MainMenu>(*sharedApplication(), host);
    std::shared_ptr<BrowserWindowController> window;
    std::shared_ptr<BrowserTab> tab;
};

}  // namespace

TEST_F(OrbitGui, OpensAroundThePointerKeptClearOfTheEdgesAndAroundTheToolbarButton) {
    const double w = gtk_widget_get_width(page()), h = gtk_widget_get_height(page());
    // With a width above 600, the x chosen below is more than 260 points from the page's left
    // edge, well beyond the ring's inset of 178, so the ring need not be shifted sideways.
    ASSERT_GT(w, 600);
    ASSERT_GT(h, 400);

    OrbitView* ring = openAt(w / 2 - 40, h / 2 + 30);
    ASSERT_TRUE(ring);
    const Point pointer = inOverlay(page(), w / 2 - 40, h / 2 + 30);
    EXPECT_NEAR(overlay().ringCentre().x, pointer.x, 1.5);
    EXPECT_NEAR(overlay().ringCentre().y, pointer.y, 1.5);
    // `ringCentre` is the overlay's own account of the position. Measuring the ring widget as well
    // proves that it was really placed there.
    const Point centre = inOverlay(GTK_WIDGET(ring->gobj()), ring->get_width() / 2.0, ring->get_height() / 2.0);
    EXPECT_NEAR(centre.x, pointer.x, 1.5);
    EXPECT_NEAR(centre.y, pointer.y, 1.5);
    EXPECT_TRUE(window->rootView()->toolbar().get_visible());
    ASSERT_TRUE(press("ctrl+j"));
    ASSERT_TRUE(closed()) << "Ctrl+J again hides the ring";

    // Near the bottom-right corner the ring stays 178 points inside.
    ring = openAt(w - 5, h - 5);
    ASSERT_TRUE(ring);
    const double ow = overlay().get_width(), oh = overlay().get_height();
    // The pointer is 5 points from the corner, but the centre is held back by the inset on both
    // axes.
    EXPECT_NEAR(overlay().ringCentre().x, ow - orbit::kEdgeInset, 0.5);
    EXPECT_NEAR(overlay().ringCentre().y, oh - orbit::kEdgeInset, 0.5);
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(closed());

    // The toolbar's button opens it around itself, and shows as on meanwhile.
    GtkWidget* orbitButton = findWidgetByName(GTK_WIDGET(window->window().gobj()), "orbit-button");
    ASSERT_TRUE(orbitButton);
    ASSERT_TRUE(clickWidget(orbitButton));
    ASSERT_TRUE(runMainLoopUntil([&] { return overlay().ring() && overlay().ring()->get_mapped(); }));
    ASSERT_TRUE(waitForFrame(*overlay().ring()));
    const Point at = inOverlay(orbitButton, gtk_widget_get_width(orbitButton) / 2.0,
                               gtk_widget_get_height(orbitButton) / 2.0);
    // The button can lie closer to an edge than the inset allows, so the expected centre goes
    // through the same clamping instead of being the button's own middle.
    const Point expected = orbit::ringCenter(at, ow, oh);
    EXPECT_NEAR(overlay().ringCentre().x, expected.x, 1.5);
    EXPECT_NEAR(overlay().ringCentre().y, expected.y, 1.5);
    // Wrapping returns the C++ object that already belongs to the widget, so the cast can find its
    // real type.
    auto* iconButton = dynamic_cast<VeruIconButton*>(Glib::wrap(orbitButton));
    ASSERT_TRUE(iconButton);
    EXPECT_TRUE(iconButton->isActive()) << "the button is on while the ring shows";
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(closed());
    EXPECT_FALSE(iconButton->isActive());
}

TEST_F(OrbitGui, ArrowsAndReturnRunTheFocusedCommand) {
    OrbitView* ring = openAt(400, 300);
    ASSERT_TRUE(ring);
    ASSERT_FALSE(ring->buttons().empty());
    // The last step below moves left from the first button and presses Return, which runs whatever
    // stands last.
    EXPECT_EQ(ring->buttons().back()->command(), CommandID::showFlow);

    ASSERT_TRUE(press("Right"));
    // No button has the focus at first, so Right lands on index 0.
    ASSERT_TRUE(runMainLoopUntil([&] { return ring->focusIndex() == 0u; }));
    EXPECT_TRUE(ring->buttons()[0]->isFocused());
    ASSERT_TRUE(press("Left"));
    ASSERT_TRUE(press("Left"));
    // Left wraps at the start. With eight buttons, for example, the two presses go from 0 to 7 and
    // then to 6, and the two Tabs below go back to 7 and on to 0.
    ASSERT_TRUE(runMainLoopUntil([&] { return ring->focusIndex() == ring->buttons().size() - 2; }));
    // The ring widget itself keeps the keyboard; moving between buttons changes just its focus
    // index.
    EXPECT_TRUE(ring->has_focus()) << "Tab and the arrows never move the keyboard out of the ring";
    ASSERT_TRUE(press("Tab"));
    ASSERT_TRUE(press("Tab"));
    ASSERT_TRUE(runMainLoopUntil([&] { return ring->focusIndex() == 0u; })) << "Tab wraps forward";
    ASSERT_TRUE(press("Left"));
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state().veruOverlay() == VeruOverlay::flow; }));
    EXPECT_FALSE(state().orbitVisible());
}

TEST_F(OrbitGui, AClickRunsACommandAndTheKeysReachThePageAgain) {
    OrbitView* ring = openAt(400, 300);
    ASSERT_TRUE(ring);
    OrbitButton* reader = button(*ring, CommandID::toggleReader);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->isEnabled());
    ASSERT_TRUE(clickWidget(GTK_WIDGET(reader->gobj())));
    // The page has no article: the window says so.
    ASSERT_TRUE(runMainLoopUntil([&] { return state().toast().has_value(); }));
    ASSERT_TRUE(closed());
    // The key must not be sent before the page has the keyboard back, or it would go elsewhere and
    // the title would stay as it was.
    ASSERT_TRUE(runMainLoopUntil([&] { return pageHasKeyboard(); }));
    ASSERT_TRUE(press("x"));
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "x"; })) << tab->title();
}

TEST_F(OrbitGui, ADisabledCommandIsDimmedAndIgnoresClicks) {
    // A results page offers Share, which only web pages can do.
    tab->load(*Url::parse("zododezozod://results?q=tea"), true);
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->url() && tab->url()->scheme() == "zododezozod"; }));
    OrbitView* ring = openAt(400, 300);
    ASSERT_TRUE(ring);
    OrbitButton* share = button(*ring, CommandID::sharePage);
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->isEnabled());
    EXPECT_NEAR(share->get_opacity(), orbit::kDisabledOpacity, 0.005);
    // A command that is available on the same page stays at full opacity, so the dimming belongs
    // to Share and not to the ring.
    EXPECT_NEAR(button(*ring, CommandID::addToCanvas)->get_opacity(), 1, 0.005);
    EXPECT_EQ(std::string(share->get_tooltip_text()), title(CommandID::sharePage)) << "its tooltip still names it";
    ASSERT_TRUE(clickWidget(GTK_WIDGET(share->gobj())));
    // Gives a wrongly run command time to take effect before the checks that nothing happened.
    ASSERT_TRUE(runPendingWork());
    EXPECT_TRUE(state().orbitVisible());
    // Compares the pointer, so a ring that was closed and opened again would fail as well.
    EXPECT_EQ(overlay().ring(), ring);
}

TEST_F(OrbitGui, TypingHandsTheLetterToThePalette) {
    ASSERT_TRUE(openAt(400, 300));
    ASSERT_TRUE(press("a"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state().paletteVisible(); }));
    EXPECT_FALSE(state().orbitVisible());
    EXPECT_EQ(state().palettePrefill(), "a");
    auto palettes = descendants<CommandPaletteView>(*window->rootView());
    ASSERT_EQ(palettes.size(), 1u);
    // The palette becomes visible by a flag and takes over the prefilled letter afterwards, so
    // both are awaited.
    EXPECT_TRUE(runMainLoopUntil([&] { return palettes[0]->isShown() && palettes[0]->query()() == "a"; }))
        << palettes[0]->query()();
    // The page copies its field into its title, so a letter that had slipped through would have
    // replaced "Keys".
    EXPECT_EQ(tab->title(), "Keys") << "the page got no key";
}

TEST_F(OrbitGui, EscapeGivesThePageTheKeyboardAndTheBackdropLeavesItWhereItWas) {
    ASSERT_TRUE(openAt(400, 300));
    EXPECT_FALSE(pageHasKeyboard());
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(closed());
    EXPECT_TRUE(runMainLoopUntil([&] { return pageHasKeyboard(); }));

    // With the address field focused, a click beside the ring closes it and
    // the field still has the keyboard.
    auto& bar = window->rootView()->toolbar().addressBar();
    state().focusAddressBar();
    ASSERT_TRUE(runMainLoopUntil([&] { return bar.isFocused(); }));
    // Opening the ring takes the keyboard from the address field, which gives the closing click
    // something to restore.
    ASSERT_TRUE(openAt(400, 300));
    GtkWidget* backdrop = overlay().backdrop()->gobj();
    // The bottom-left corner of the backdrop lies far from a ring opened at (400, 300), so the
    // click cannot hit a button.
    ASSERT_TRUE(clickAt(backdrop, 12, gtk_widget_get_height(backdrop) - 12));
    ASSERT_TRUE(closed());
    EXPECT_TRUE(runMainLoopUntil([&] { return bar.isFocused(); }));
    EXPECT_FALSE(pageHasKeyboard());
}

TEST_F(OrbitGui, TooltipsShowTheShortcutsInForce) {
    OrbitView* ring = openAt(400, 300);
    ASSERT_TRUE(ring);
    EXPECT_EQ(std::string(button(*ring, CommandID::newTab)->get_tooltip_text()), "New Tab (Ctrl+T)");
    EXPECT_EQ(std::string(button(*ring, CommandID::showFlow)->get_tooltip_text()), "Show Flow (Shift+Ctrl+Y)");

    // The ring follows the settings while it shows.
    AppSettings settings = environment->settings();
    // An empty combination overrides the default with no shortcut at all, which leaves the bare
    // title in the tooltip.
    settings.shortcutOverrides["newTab"] = KeyCombo{};
    // On this platform `command` reads as Ctrl and `option` as Alt, giving Ctrl+Alt+U.
    settings.shortcutOverrides["showFlow"] = KeyCombo{.key = "u", .command = true, .option = true};
    environment->setSettings(settings);
    ASSERT_TRUE(runMainLoopUntil([&] {
        // The ring and its button are looked up on each pass, since a change of settings may
        // replace them.
        auto* flow = overlay().ring() ? button(*overlay().ring(), CommandID::showFlow) : nullptr;
        return flow && flow->get_tooltip_text() == "Show Flow (Ctrl+Alt+U)";
    })) << button(*overlay().ring(), CommandID::showFlow)->get_tooltip_text();
    EXPECT_EQ(std::string(button(*overlay().ring(), CommandID::newTab)->get_tooltip_text()), "New Tab");
}

TEST_F(OrbitGui, ReducedMotionShowsTheButtonsInPlace) {
    // Has to come before the ring opens, and restores the setting when the test ends.
    AnimationSetting calm(false);
    ASSERT_TRUE(moveTo(page(), 400, 300));
    ASSERT_TRUE(press("ctrl+j"));
    // `openAt` is not used here because it waits for the entrance to finish, which would hide
    // buttons that had moved into place.
    ASSERT_TRUE(runMainLoopUntil([&] { return overlay().ring() && overlay().ring()->get_mapped(); }));
    OrbitView* ring = overlay().ring();
    const size_t n = ring->buttons().size();
    ASSERT_GT(n, 0u);
    // From the first frame on, every button stands on the circle.
    for (size_t i = 0; i < n; ++i) {
        const Point at = ring->buttonCentre(i);
        const Point final = orbit::buttonOffset(i, n);
        // The tolerance is tiny on purpose: a button still travelling towards its place would miss
        // it.
        EXPECT_NEAR(at.x, final.x, 1e-9) << i;
        EXPECT_NEAR(at.y, final.y, 1e-9) << i;
    }
}

TEST_F(OrbitGui, Screenshot) {
    OrbitView* ring = openAt(520, 300);
    ASSERT_TRUE(ring);
    ASSERT_TRUE(press("Right"));
    ASSERT_TRUE(press("Right"));
    ASSERT_TRUE(runMainLoopUntil([&] { return ring->focusIndex() == 1u; }));
    // The focused button grows over several frames. Waiting for its exact final scale keeps the
    // picture the same from run to run.
    ASSERT_TRUE(runMainLoopUntil([&] { return ring->buttons()[1]->activeScale() == orbit::kActiveScale; }));
    screenshot("orbit.png");
}
