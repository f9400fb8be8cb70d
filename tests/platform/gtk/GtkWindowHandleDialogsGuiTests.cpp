/*
 * Drives a window handle's confirmation, share popover and file choosers through the real GTK
 * widgets. Each test asks the handle for a dialog, polls the toplevels or the window's content
 * until it appears, answers it as a user would, and polls again for the callback's result. A
 * dialog must be gone before the next of its kind is opened, since the searches return the first
 * match.
 */
#include "platform/gtk/GtkWindowHandle.hpp"

#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <fstream>

namespace quarn {
namespace {

using test::runMainLoopUntil;

// The first open toplevel window for which `match` holds.
GtkWindow* findToplevel(const std::function<bool(GtkWindow*)>& match) {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        g_object_unref(window);  // the list keeps it
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && match(window)) return window;
    }
    return nullptr;
}

// The button labelled `label` in the subtree of `root`, popovers included.
GtkWidget* findButton(GtkWidget* root, const std::string& label) {
    // Depth first, testing a widget before its children. A button without a label, such as one
    // with only an icon, has null text and is searched like any other container.
    if (GTK_IS_BUTTON(root)) {
        const char* text = gtk_button_get_label(GTK_BUTTON(root));
        if (text && label == text) return root;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findButton(child, label)) return found;
    return nullptr;
}

class DialogsGuiTest : public ::testing::Test {
protected:
    DialogsGuiTest() {
        window.set_default_size(500, 300);
        window.set_hide_on_close(true);
        window.set_child(content);
        window.present();
        // present() only asks for the window; the loop has to turn before it is on screen and can
        // be the parent of dialogs.
        runMainLoopUntil([&] { return window.get_mapped(); });
    }
    ~DialogsGuiTest() override { window.hide(); }

    Gtk::Window window;
    Gtk::Box content;
    // Declared after the window it refers to, so it is built later and destroyed earlier.
    std::unique_ptr<GtkWindowHandle> handle = std::make_unique<GtkWindowHandle>(window);
};

TEST_F(DialogsGuiTest, ConfirmAnswersTrueOnlyForTheConfirmingButton) {
    WindowHandle::Alert alert{"Clear all data for example.com?", "This cannot be undone.", "Clear Data", "Cancel",
                              true};
    // Accept must give true and cancel must give false, each with a dialog of its own.
    for (auto [response, expected] : {std::pair{GTK_RESPONSE_ACCEPT, true}, std::pair{GTK_RESPONSE_CANCEL, false}}) {
        std::optional<bool> answer;
        handle->confirm(alert, [&](bool confirmed) { answer = confirmed; });
        GtkWindow* dialog = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] {
            return (dialog = findToplevel([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); })) != nullptr;
        }));
        EXPECT_EQ(gtk_window_get_transient_for(dialog), window.gobj());
        GtkWidget* clear = findButton(GTK_WIDGET(dialog), "Clear Data");
        ASSERT_TRUE(clear);
        EXPECT_TRUE(gtk_widget_has_css_class(clear, "destructive-action"));
        gtk_dialog_response(GTK_DIALOG(dialog), response);
        ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, expected);
        // Without this wait the second round could find the first round's dialog and answer that
        // one.
        runMainLoopUntil([] { return !findToplevel([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); }); });
    }

    // An answer after the handle has gone reaches nobody.
    bool called = false;
    handle->confirm(alert, [&](bool) { called = true; });
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (dialog = findToplevel([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); })) != nullptr; }));
    // The dialog stays open without the handle, so it can still be answered; the answer must then
    // not reach the callback.
    handle.reset();
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Waiting for the dialog to go gives a late callback the time to show itself before the check.
    runMainLoopUntil([] { return !findToplevel([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); }); });
    EXPECT_FALSE(called);
}

TEST_F(DialogsGuiTest, TheSharePickerCopiesTheLink) {
    handle->showSharePicker(*Url::parse("https://example.com/a?b=c"));
    GtkWidget* copy = nullptr;
    // The search starts at the content box, not at the toplevels, because the popover hangs in the
    // window's own widget tree.
    ASSERT_TRUE(runMainLoopUntil([&] { return (copy = findButton(GTK_WIDGET(content.gobj()), "Copy Link")); }));
    EXPECT_TRUE(findButton(GTK_WIDGET(content.gobj()), "Email Link…"));
    g_signal_emit_by_name(copy, "clicked");

    std::optional<std::string> pasted;
    // Clipboard reads finish from the main loop, even when the text was put there by the same
    // process.
    window.get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        pasted = window.get_clipboard()->read_text_finish(result);
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return pasted.has_value(); }));
    EXPECT_EQ(*pasted, "https://example.com/a?b=c");
    // The popover goes away once closed.
    EXPECT_TRUE(runMainLoopUntil([&] { return !findButton(GTK_WIDGET(content.gobj()), "Copy Link"); }));
}

TEST_F(DialogsGuiTest, FileChoosersAnswerWithPathsOrNothing) {
    test::ScratchFolder folder{"quarn-choosers"};
    std::ofstream(folder / "a.html") << "<p>a";
    auto chooserDialog = [] {
        // This tests for an interface, not a class, so it matches the open and the save chooser
        // alike.
        return findToplevel([](GtkWindow* w) { return GTK_IS_FILE_CHOOSER(w); });
    };

    std::optional<std::vector<std::filesystem::path>> opened;
    handle->chooseFilesToOpen({{WindowHandle::FileType::html}, true, "Choose a file"},
                              [&](std::vector<std::filesystem::path> files) { opened = std::move(files); });
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = chooserDialog()) != nullptr; }));
    GFile* file = g_file_new_for_path((folder / "a.html").c_str());
    ASSERT_TRUE(gtk_file_chooser_set_file(GTK_FILE_CHOOSER(dialog), file, nullptr));
    g_object_unref(file);
    // The chooser selects the file once it has read the folder.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Gives a new reference, or null while nothing is selected. Only its presence matters
        // here, so the reference is dropped straight away.
        GFile* chosen = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        if (chosen) g_object_unref(chosen);
        return chosen != nullptr;
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(*opened, std::vector<std::filesystem::path>{folder / "a.html"});
    // The open chooser has to be gone, or the search for the save chooser would find it again.
    runMainLoopUntil([&] { return !chooserDialog(); });

    // The outer optional says whether the callback ran, the inner one whether a path was chosen.
    // After cancelling, `saved` has a value and `*saved` is empty, which a single optional could
    // not tell from no answer.
    std::optional<std::optional<std::filesystem::path>> saved;
    handle->chooseSaveLocation({"Page.pdf", WindowHandle::FileType::pdf},
                               [&](std::optional<std::filesystem::path> path) { saved = std::move(path); });
    ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = chooserDialog()) != nullptr; }));
    // The name comes back as a newly allocated string, hence the g_free below.
    char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(name, "Page.pdf");
    g_free(name);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(runMainLoopUntil([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);
}

}  // namespace
}  // namespace quarn
