/*
 * Tests the two places where downloads meet the desktop. Revealing a file is checked by standing
 * in for the file manager on the session bus and recording the URIs it receives; the warning
 * before opening is checked by finding the real dialog among GTK's toplevels and answering it.
 * Both depend on the main loop: requests, dialogs and answers arrive only as it turns, so each
 * step waits for its effect before the next.
 */
#include "platform/gtk/DesktopFileLauncher.hpp"
#include "platform/gtk/GtkDownloadPrompts.hpp"

#include "support/gui/GuiTest.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

namespace quarn {
namespace {

using test::runMainLoopUntil;

// A file manager on the test's own session bus that records what it was asked to show.
class FakeFileManager {
public:
    FakeFileManager() {
        static const char* xml =
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
            "</method></interface></node>";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                const char** uris = nullptr;
                const char* startup = nullptr;
                // This format allocates only the array; the strings still belong to `parameters`.
                // So each one is copied into `shown` and the array alone is freed.
                g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
                for (const char** u = uris; u && *u; ++u) static_cast<FakeFileManager*>(self)->shown.push_back(*u);
                g_free(uris);
                // ShowItems returns no values, but the call still needs this reply to complete.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", info_->interfaces[0],
                                                          &vtable, this, nullptr, nullptr);
        // The object is registered first, so a call made as soon as the name is owned finds its
        // handler. The name is granted later, from the main loop, which is when `owned` turns
        // true.
        owner_ = g_bus_own_name_on_connection(
            bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer self) { static_cast<FakeFileManager*>(self)->owned = true; },
            nullptr, this, nullptr);
    }
    // Goes in the reverse order of the constructor. Both registrations carry `this` as user data,
    // so they must end before the object does.
    ~FakeFileManager() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, registration_);
        g_object_unref(bus_);
        g_dbus_node_info_unref(info_);
    }

    bool owned = false;
    std::vector<std::string> shown;

private:
    GDBusNodeInfo* info_;
    GDBusConnection* bus_;
    guint registration_;
    guint owner_;
};

TEST(DesktopFileLauncher, RevealAsksTheFileManagerToShowTheFile) {
    FakeFileManager fileManager;
    // Until the name is owned, nobody on the bus would receive the request.
    ASSERT_TRUE(runMainLoopUntil([&] { return fileManager.owned; }));
    DesktopFileLauncher launcher;
    launcher.reveal("/tmp/Downloads/report (3).pdf");
    ASSERT_TRUE(runMainLoopUntil([&] { return !fileManager.shown.empty(); }));
    // The path arrives as a URI: the space becomes %20, while the parentheses stay as they are.
    EXPECT_EQ(fileManager.shown, std::vector<std::string>{"file:///tmp/Downloads/report%20(3).pdf"});
}

// Returns a borrowed pointer: the reference from the list model is dropped at once because GTK
// keeps its own while the window is open. Null means no visible alert yet, which lets callers
// poll.
GtkWidget* findAlert() {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, i));
        g_object_unref(window);
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window)) return window;
    }
    return nullptr;
}

std::string textProperty(GtkWidget* alert, const char* name) {
    char* value = nullptr;
    g_object_get(alert, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

TEST(GtkDownloadPrompts, TheWarningOpensOnlyOnTheOpenButton) {
    Gtk::Window window;
    window.present();
    GtkDownloadPrompts prompts;
    prompts.presentingWindow = [&] { return &window; };
    ASSERT_TRUE(prompts.hasPresentingWindow());

    // Empty until the callback runs, so "not answered yet" differs from "answered no".
    std::optional<bool> answer;
    prompts.confirmOpening("“x.sh” can run code on your computer", "It was downloaded from an unknown site.",
                           [&](bool open) { answer = open; });
    GtkWidget* alert = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (alert = findAlert()) != nullptr; }));
    EXPECT_EQ(textProperty(alert, "text"), "“x.sh” can run code on your computer");
    EXPECT_EQ(textProperty(alert, "secondary-text"), "It was downloaded from an unknown site.");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(alert)), window.gobj());
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(alert)));

    // Return activates the default button: Cancel.
    gtk_widget_activate_action(alert, "default.activate", nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);

    // Cleared so that the next wait cannot be met by the first answer.
    answer.reset();
    prompts.confirmOpening("m", "i", [&](bool open) { answer = open; });
    ASSERT_TRUE(runMainLoopUntil([&] { return (alert = findAlert()) != nullptr; }));
    GtkWidget* openButton = gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(openButton);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(openButton)), "Open");
    // Clicks the button itself, so the dialog has to turn the click into the accept response.
    g_signal_emit_by_name(openButton, "clicked");
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
}

}  // namespace
}  // namespace quarn
