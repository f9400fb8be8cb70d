#include "support/gui/GuiTest.hpp"

#include "support/SkipIsFailure.hpp"
#include "support/gui/PrivateSessionBus.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtest/gtest.h>

namespace quarn::test {

bool runMainLoopUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const gint64 deadline = g_get_monotonic_time() + timeout.count() * 1000;
    while (!pred()) {
        if (g_get_monotonic_time() > deadline) return pred();
        // A short timer wakes the loop now and then so a predicate on outside state is re-checked.
        bool fired = false;
        guint tick = g_timeout_add(
            10, [](gpointer data) -> gboolean { *static_cast<bool*>(data) = true; return G_SOURCE_REMOVE; }, &fired);
        g_main_context_iteration(nullptr, TRUE);
        if (!fired) g_source_remove(tick);
    }
    return true;
}

void runMainLoopFor(std::chrono::milliseconds duration) {
    const gint64 deadline = g_get_monotonic_time() + duration.count() * 1000;
    runMainLoopUntil([&] { return g_get_monotonic_time() > deadline; }, duration + std::chrono::seconds(1));
}

}  // namespace quarn::test

// One GTK initialisation per test process, on a session bus of its own.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new quarn::test::SkipIsFailure);
    quarn::test::usePrivateSessionBus();
    gtk_init();
    Gtk::init_gtkmm_internals();  // gtkmm wrappers (make_managed, C++ widget classes)
    return RUN_ALL_TESTS();
}
