/*
 * Drives reader mode in live windows on a served article. The fixture puts a defaults store,
 * backed by a file under the test's root folder, into the shared environment before any window
 * opens, so windows read and write the same choices. The tests follow size and theme from one
 * window to the next and into the file, pass an unknown theme name through, and switch the trail
 * setting while the reader is scrolled.
 */
#include "app/UserDefaults.hpp"
#include "base/Json.hpp"
#include "design/ReaderTypography.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruReaderView.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "views/startpage/ReaderView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/TabContentView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace quarn;
using namespace quarn::test;

namespace {

// An article long enough to scroll through.
std::string articlePage() {
    // The scrolling test needs content taller than three visible pages, which the forty paragraphs
    // are there to give.
    std::string html = "<html><head><title>Long Read</title></head><body><article><h1>Long Read</h1>";
    for (int i = 0; i < 40; ++i)
        html += "<p>Paragraph " + std::to_string(i) +
                " of a long article about rivers, the towns along them and the boats that carried "
                "grain and timber down to the sea for three hundred years before the railway came.</p>";
    return html + "</article></body></html>";
}

std::string fileText(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ReaderViewGui : public LiveWindowFixture {
protected:
    void SetUp() override {
        // The environment gets a plain pointer while the fixture keeps ownership, so the pointer
        // has to be cleared before the fixture goes away.
        defaults = std::make_unique<UserDefaults>(defaultsFile);
        environment->userDefaults = defaults.get();
        serve("/article", articlePage());
    }
    void TearDown() override {
        // A copy of the list, so closing windows cannot disturb the loop. The windows are closed
        // and their pending work is run before the defaults are taken away, as that work may still
        // use them.
        const auto windows = environment->windows();
        for (const auto& window : windows) window->close();
        ASSERT_TRUE(runPendingWork());
        environment->userDefaults = nullptr;
    }

    // Opens the article in a new window's tab and enters reader mode with the command.
    ReaderView* openReader(std::shared_ptr<BrowserWindowController>& window) {
        // The window is handed back through the parameter so that the caller holds it while using
        // the reader. The result is null if no window opens or no reader appears.
        window = openWindow();
        if (!window) return nullptr;
        auto tab = openPage(*window, "/article");
        window->state()->performCommand(CommandID::toggleReader);
        ReaderView* reader = nullptr;
        runMainLoopUntil([&] {
            auto found = descendants<ReaderView>(window->rootView()->contentArea());
            return !found.empty() && (reader = found.front());
        });
        return reader;
    }

    const std::filesystem::path defaultsFile = UserDefaults::fileIn(root.path() / "config");
    std::unique_ptr<UserDefaults> defaults;
};

}  // namespace

TEST_F(ReaderViewGui, SizeAndThemeChosenInOneWindowAreWhatTheOtherOpensWithAndAreStored) {
    // With no file yet, the size 18 and the automatic theme checked below are the built-in values,
    // not stored ones.
    ASSERT_FALSE(std::filesystem::exists(defaultsFile));
    std::shared_ptr<BrowserWindowController> first, second;
    ReaderView* reader = openReader(first);
    ASSERT_TRUE(reader);
    EXPECT_EQ(std::string(reader->reader().titleLabel().get_text()), "Long Read");
    EXPECT_EQ(std::string(reader->reader().hostLabel().get_text()), "127.0.0.1");
    EXPECT_EQ(reader->reader().closeButton(), nullptr);
    EXPECT_EQ(reader->reader().fontSize(), 18);
    EXPECT_EQ(reader->reader().theme(), ReaderTheme::automatic);

    ASSERT_TRUE(waitForFrame(*reader));
    ASSERT_TRUE(clickWidget(GTK_WIDGET(reader->reader().largerButton().gobj())));
    // One step up from 18 as ReaderTypography defines it, so the test does not fix the step size
    // itself.
    const double larger = ReaderTypography::larger(18);
    ASSERT_TRUE(runMainLoopUntil([&] { return reader->reader().fontSize() == larger; }));
    // The theme goes through the action with its text as the parameter. The next line checks it
    // without running the main loop, so it has to take effect at once.
    reader->reader().activate_action("reader.theme", Glib::Variant<Glib::ustring>::create("paper"));
    EXPECT_EQ(reader->reader().theme(), ReaderTheme::paper);

    // The first window is still open, so this is a second reader beside it, not the first one
    // reused.
    ReaderView* other = openReader(second);
    ASSERT_TRUE(other);
    EXPECT_NE(other, reader);
    EXPECT_EQ(other->reader().fontSize(), larger);
    EXPECT_EQ(other->reader().theme(), ReaderTheme::paper);

    // Both choices have to be in the file by now; it is read without closing a window or asking
    // for a save.
    const Json stored = Json::parse(fileText(defaultsFile));
    EXPECT_EQ(stored.at("readerFontSize"), larger);
    EXPECT_EQ(stored.at("readerTheme"), "paper");
}

TEST_F(ReaderViewGui, AnyStoredThemeTextReachesTheReaderUntouched) {
    // Set before the reader opens, so the unknown name is what it starts with.
    defaults->setReaderTheme("sepia-ish");
    std::shared_ptr<BrowserWindowController> window;
    ReaderView* reader = openReader(window);
    ASSERT_TRUE(reader);
    EXPECT_EQ(defaults->readerTheme(), "sepia-ish");
    // The reader makes what it can of it; the stored text stays.
    EXPECT_EQ(reader->reader().theme(), effectiveReaderTheme("sepia-ish"));
}

TEST_F(ReaderViewGui, TogglingTheTrailSettingKeepsTheReaderItsPositionAndProgress) {
    std::shared_ptr<BrowserWindowController> window;
    ReaderView* reader = openReader(window);
    ASSERT_TRUE(reader);
    VeruReaderView& inner = reader->reader();
    // The trail has to be on at the start, otherwise switching it off in the first round would
    // change nothing.
    ASSERT_TRUE(environment->settings().focusTrailEnabled);
    EXPECT_TRUE(reader->showsTrail());

    auto adjustment = inner.scroller().get_vadjustment();
    // The adjustment clamps its value to the laid-out range, so scrolling has to wait until the
    // article has its height.
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > 3 * adjustment->get_page_size(); }));
    // The value can go up to the upper bound less one page: with 4000 and 800 that is 3200, so
    // halfway is 1600.
    const double halfway = (adjustment->get_upper() - adjustment->get_page_size()) / 2;
    adjustment->set_value(halfway);
    ASSERT_TRUE(runMainLoopUntil([&] { return inner.progress() > 0.3; }));
    ASSERT_TRUE(waitForFrame(*reader));
    // Both reference values are taken after a frame, once the scroll has settled.
    const double progress = inner.progress();
    const double position = adjustment->get_value();

    for (bool trail : {false, true}) {
        SCOPED_TRACE(trail);
        // Works on a copy; the change counts once it is handed back through setSettings.
        auto settings = environment->settings();
        settings.focusTrailEnabled = trail;
        environment->setSettings(settings);
        EXPECT_EQ(reader->showsTrail(), trail);
        ASSERT_TRUE(waitForFrame(*reader));
        ASSERT_TRUE(runPendingWork());
        auto shown = descendants<ReaderView>(window->rootView()->contentArea());
        // One reader at the same address, with the same inner view, shows that the trail was
        // switched without rebuilding the reader, which could lose the position.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front(), reader);
        EXPECT_EQ(&reader->reader(), &inner);
        // Small layout shifts are allowed: one unit of scrolling, and 0.02 of progress, so 0.50
        // may become 0.48 or 0.52.
        EXPECT_NEAR(adjustment->get_value(), position, 1);
        EXPECT_NEAR(inner.progress(), progress, 0.02);
    }
}
