#include "support/gui/GuiTest.hpp"

#include "platform/webkit/WebProcessExtension.hpp"
#include "support/SkipIsFailure.hpp"
#include "support/gui/PrivateSessionBus.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/widget.h>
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

bool waitForFrame(GtkWidget* widget, std::chrono::milliseconds timeout) {
    if (!runMainLoopUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_frame_clock(widget); },
                          timeout))
        return false;
    // Kept, in case the widget leaves its window meanwhile.
    GdkFrameClock* clock = GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(widget)));
    bool painted = false;
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    // Asks for a frame even when nothing is pending; its layout phase comes before its paint.
    gtk_widget_queue_draw(widget);
    const bool drawn = runMainLoopUntil([&] { return painted; }, timeout);
    g_signal_handler_disconnect(clock, handler);
    g_object_unref(clock);
    return drawn;
}

bool waitForFrame(Gtk::Widget& widget, std::chrono::milliseconds timeout) {
    return waitForFrame(widget.gobj(), timeout);
}

bool pressButton(Gtk::Button& button) {
    bool clicked = false;
    auto heard = button.signal_clicked().connect([&] { clicked = true; });
    button.activate();
    const bool done = runMainLoopUntil([&] { return clicked; });
    heard.disconnect();
    return done;
}

bool runPendingWork(std::chrono::milliseconds timeout) {
    // The loop dispatches only the most urgent ready sources, so a callback at
    // the lowest priority runs once nothing else is ready.
    bool reached = false;
    const guint source = g_idle_add_full(
        G_PRIORITY_LOW, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; },
        &reached, nullptr);
    if (!runMainLoopUntil([&] { return reached; }, timeout)) {
        g_source_remove(source);
        return false;
    }
    return true;
}

}  // namespace quarn::test

// One GTK initialisation per test process, on a session bus of its own.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new quarn::test::SkipIsFailure);
    quarn::test::usePrivateSessionBus();
    gtk_init();
    Gtk::init_gtkmm_internals();  // gtkmm wrappers (make_managed, C++ widget classes)
    // As the program does before its first view: tests make views of their own too.
    quarn::useWebProcessExtension(webkit_web_context_get_default());
    return RUN_ALL_TESTS();
}
