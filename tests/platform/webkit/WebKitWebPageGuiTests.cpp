#include "platform/webkit/WebKitWebPage.hpp"

#include "support/gui/GuiTest.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

using namespace quarn;

namespace {

bool gesturesOn(const WebKitWebPage& page) {
    return webkit_settings_get_enable_back_forward_navigation_gestures(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(page.widget())));
}

}  // namespace

// With swipe gestures on, the engine draws the page through the view's window
// at each navigation (and crashes without one), so they are on only in a window.
TEST(WebKitWebPageGui, BackForwardGesturesAreOnOnlyWhileTheViewIsInAWindow) {
    auto page = std::make_shared<WebKitWebPage>(WEBKIT_WEB_VIEW(webkit_web_view_new()));
    page->setAllowsBackForwardGestures(true);
    EXPECT_FALSE(gesturesOn(*page)) << "not in a window yet";

    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), page->widget());
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(test::waitForFrame(window));
    EXPECT_TRUE(gesturesOn(*page));

    page->removeFromParent();
    EXPECT_FALSE(gesturesOn(*page)) << "between windows";

    gtk_window_set_child(GTK_WINDOW(window), page->widget());
    ASSERT_TRUE(test::waitForFrame(window));
    EXPECT_TRUE(gesturesOn(*page)) << "back in a window";
    page->setAllowsBackForwardGestures(false);
    EXPECT_FALSE(gesturesOn(*page));
    page->setAllowsBackForwardGestures(true);
    EXPECT_TRUE(gesturesOn(*page));

    page->removeFromParent();
    gtk_window_destroy(GTK_WINDOW(window));
}
