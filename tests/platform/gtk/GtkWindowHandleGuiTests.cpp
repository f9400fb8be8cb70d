/*
 * Takes one window handle through a window's life: title, showing, pointer position, clipboard and
 * closing. The order matters, as the pointer check needs a window not yet shown and the close
 * checks need a visible one.
 */
#include "platform/gtk/GtkWindowHandle.hpp"

#include "support/gui/GuiTest.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace quarn {
namespace {

using test::runMainLoopUntil;

TEST(GtkWindowHandleGuiTest, TitleClipboardPresentAndClose) {
    Gtk::Window window;
    window.set_default_size(300, 200);
    window.set_hide_on_close(true);  // the window outlives the test's close
    GtkWindowHandle handle(window);

    // Not on screen yet: no pointer position.
    EXPECT_FALSE(handle.pointerPosition());

    handle.setTitle("Page — Private");
    EXPECT_EQ(handle.title(), "Page — Private");
    EXPECT_EQ(window.get_title(), "Page — Private");

    handle.present();
    EXPECT_TRUE(runMainLoopUntil([&] { return window.get_mapped(); }));
    // The pointer may be elsewhere, so no position is accepted too. A reported one must lie inside
    // the window, with the width and height themselves already outside.
    if (auto point = handle.pointerPosition()) {
        EXPECT_GE(point->x, 0);
        EXPECT_GE(point->y, 0);
        EXPECT_LT(point->x, window.get_width());
        EXPECT_LT(point->y, window.get_height());
    }

    handle.copyText("https://example.com/");
    std::optional<std::string> pasted;
    window.get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        pasted = window.get_clipboard()->read_text_finish(result);
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return pasted.has_value(); }));
    EXPECT_EQ(*pasted, "https://example.com/");

    // Closing goes through the window's close request, which may refuse.
    int requests = 0;
    bool refuse = true;
    // `false` connects this ahead of GTK's default handler, which does the hiding. Returning true
    // ends the signal there, so the window stays; returning false lets the default handler run.
    window.signal_close_request().connect(
        [&] {
            ++requests;
            return refuse;
        },
        false);
    handle.performClose();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(window.get_visible());
    refuse = false;
    handle.performClose();
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(runMainLoopUntil([&] { return !window.get_visible(); }));
}

}  // namespace
}  // namespace quarn
