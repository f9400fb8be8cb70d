/*
 * Tests the focus pill and the focus trail on their own, in a plain window without a browser. The
 * fixture puts a widget into a column and waits until it has a size, because widths and drawn
 * fills mean nothing before layout. Tests then feed values in directly and read texts, opacity or
 * widths, waiting on the main loop where a change is animated.
 */
#include "views/window/FocusPill.hpp"
#include "views/window/FocusTrail.hpp"

#include "design/FocusProgress.hpp"
#include "support/gui/GuiTest.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cmath>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

class FocusViewsGui : public ::testing::Test {
protected:
    FocusViewsGui() {
        window.set_default_size(600, 200);
        window.set_child(column);
        window.present();
    }
    // The column is declared after the window and is therefore destroyed first. Detaching it here
    // keeps the window from holding a child that is already gone.
    ~FocusViewsGui() override { window.unset_child(); }

    template <typename View>
    View& show(View* view) {
        column.append(*view);
        runMainLoopUntil([&] { return view->get_mapped() && view->get_width() > 0; }, 5s);
        return *view;
    }

    // The pointer entering or leaving, as the pill's motion controller reports it.
    static void hover(Gtk::Widget& widget, bool inside) {
        // The list of controllers and each item taken from it come with a reference of their own,
        // so both are released here.
        GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
            if (GTK_IS_EVENT_CONTROLLER_MOTION(controller)) {
                if (inside) g_signal_emit_by_name(controller, "enter", 5.0, 5.0);
                else g_signal_emit_by_name(controller, "leave");
            }
            g_object_unref(controller);
        }
        g_object_unref(controllers);
    }

    Gtk::Window window;
    Gtk::Box column{Gtk::Orientation::VERTICAL};
};

}  // namespace

TEST_F(FocusViewsGui, PillShowsProgressAndMinutesOnlyWhenGiven) {
    struct Case {
        std::optional<double> progress;
        std::optional<int> minutes;
        std::optional<std::string> percentage;
        std::optional<std::string> minutesText;
    };
    // Progress is rounded to whole percents and capped: 0.426 gives 43, 0.005 is half a percent
    // and rounds up to 1, and 1.5 gives 100. Zero progress still shows a text, but zero minutes
    // show none.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {0.426, std::nullopt, "43 %", std::nullopt},
        {0.005, 0, "1 %", std::nullopt},
        {1.5, 1, "100 %", "1 min left"},
        {0, 12, "0 %", "12 min left"},
    };
    int exits = 0;
    auto& pill = show(Gtk::make_managed<FocusPill>([&] { ++exits; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percentage.value_or("none"));
        pill.update("A page", c.progress, c.minutes);
        EXPECT_EQ(pill.percentageText(), c.percentage);
        EXPECT_EQ(pill.minutesText(), c.minutesText);
    }
    g_signal_emit_by_name(pill.exitButton().gobj(), "clicked");
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(std::string(pill.exitButton().get_name()), "focus-exit");
}

TEST_F(FocusViewsGui, ALongTitleIsCutToOneLineOfAtMost320Points) {
    auto* made = Gtk::make_managed<FocusPill>([] {});
    // Without this the pill would be stretched to the column's width, and a longer title would not
    // change its size.
    made->set_halign(Gtk::Align::START);
    auto& pill = show(made);
    const int before = pill.get_width();
    pill.update(std::string(400, 'W'), std::nullopt, std::nullopt);
    ASSERT_TRUE(runMainLoopUntil([&] { return pill.get_width() != before; }, 5s));
    // Only the title grew: by no more than its limit.
    EXPECT_LE(pill.get_width() - before, 320);
    EXPECT_GT(pill.get_width() - before, 250);
}

TEST_F(FocusViewsGui, PillRestsAt82PercentAndIsOpaqueUnderThePointer) {
    auto& pill = show(Gtk::make_managed<FocusPill>([] {}));
    // GTK keeps opacity in steps of 1/255.
    auto at = [&](double opacity) { return std::abs(pill.get_opacity() - opacity) < 0.005; };
    EXPECT_TRUE(at(FocusProgress::restingOpacity)) << pill.get_opacity();
    hover(pill, true);
    EXPECT_TRUE(pill.isHovering());
    EXPECT_TRUE(runMainLoopUntil([&] { return at(1.0); }, 5s));
    hover(pill, false);
    EXPECT_TRUE(runMainLoopUntil([&] { return at(FocusProgress::restingOpacity); }, 5s)) << pill.get_opacity();
}

TEST_F(FocusViewsGui, TrailFillFollowsProgressWithAStubForAnyVisibleProgress) {
    auto& trail = show(Gtk::make_managed<FocusTrail>(2.5));
    // The height of 2.5 is rounded up to whole pixels.
    EXPECT_EQ(trail.get_height(), 3);
    EXPECT_FALSE(trail.get_can_target()) << "the page under the trail keeps its clicks";
    const double width = trail.get_width();
    struct Case {
        double progress;
        double fill;
    };
    // On a trail 600 wide, 0.5 fills 300. Progress of 0.0005 draws nothing, while 0.002 would be
    // 1.2 pixels and is raised to a stub of 5. Values above 1 stop at the full width.
    const Case cases[] = {{0.5, width / 2}, {0, 0}, {0.0005, 0}, {0.002, 5}, {1, width}, {1.5, width}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        trail.setProgress(c.progress);
        // The fill moves towards its new width over several frames, so the width is awaited
        // instead of read at once.
        EXPECT_TRUE(runMainLoopUntil([&] { return std::abs(trail.drawnFillWidth() - c.fill) < 0.01; }, 5s))
            << trail.drawnFillWidth();
    }
}
