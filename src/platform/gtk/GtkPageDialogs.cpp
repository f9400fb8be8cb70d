/*
 * Shows a page's alerts and file choosers over the window it is given and reports each outcome
 * through a callback. An alert's buttons use their index as response id, so the response leads
 * straight back to the button; chosen files come back as local paths. The response handlers only
 * hide the dialog and leave its destruction to an idle callback, since destroying it inside its
 * own signal would pull it away from under the emission.
 */
#include "platform/gtk/GtkPageDialogs.hpp"

#include "base/I18n.hpp"
#include "platform/gtk/GtkWindowHandle.hpp"

#include <gtkmm.h>

#include <memory>

namespace quarn {

namespace {

// A window handle of another kind gives null, and the dialog is then shown without a parent.
Gtk::Window* parentOf(WindowHandle& window) {
    auto* handle = dynamic_cast<GtkWindowHandle*>(&window);
    return handle ? &handle->gtkWindow() : nullptr;
}

Gtk::Entry* addField(Gtk::Box& area, const char* name, const std::string& text, const std::string& placeholder) {
    // Managed, so the box owns the entry; the plain pointer stays usable for as long as the dialog
    // that contains the box.
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_name(name);
    entry->set_text(text);
    entry->set_placeholder_text(placeholder);
    // Enter in the field triggers the dialog's default response, which runAlert sets to the first
    // button.
    entry->set_activates_default(true);
    area.append(*entry);
    return entry;
}

}  // namespace

void GtkPageDialogs::runAlert(WindowHandle& window, Alert alert, std::function<void(Answer)> done) {
    Gtk::Window* parent = parentOf(window);
    auto* dialog = parent ? new Gtk::MessageDialog(*parent, alert.messageText, false, Gtk::MessageType::OTHER,
                                                   Gtk::ButtonsType::NONE, true)
                          : new Gtk::MessageDialog(alert.messageText, false, Gtk::MessageType::OTHER,
                                                   Gtk::ButtonsType::NONE, true);
    dialog->set_name(alertName);
    dialog->set_secondary_text(alert.informativeText);
    // Two buttons answer 0 and 1. GTK's predefined responses are negative, so they cannot be
    // mistaken for an index.
    for (size_t i = 0; i < alert.buttons.size(); ++i) dialog->add_button(alert.buttons[i], static_cast<int>(i));
    if (!alert.buttons.empty()) dialog->set_default_response(0);

    // A field the alert does not have stays null, which tells the response handler what to read.
    Gtk::Entry* text = nullptr;
    Gtk::Entry* user = nullptr;
    Gtk::Entry* password = nullptr;
    auto* area = dialog->get_message_area();
    if (alert.fields == Alert::Fields::text) {
        text = addField(*area, textFieldName, alert.text, "");
        text->set_size_request(280, -1);
    } else if (alert.fields == Alert::Fields::signIn) {
        user = addField(*area, userFieldName, "", alert.userPlaceholder);
        password = addField(*area, passwordFieldName, "", alert.passwordPlaceholder);
        password->set_visibility(false);
        // Hiding the characters affects only the display; the purpose tells input methods and
        // on-screen keyboards that a password is being typed.
        password->set_input_purpose(Gtk::InputPurpose::PASSWORD);
        user->set_size_request(260, -1);
        password->set_size_request(260, -1);
    }

    const size_t buttonCount = alert.buttons.size();
    dialog->signal_response().connect([dialog, text, user, password, buttonCount, done = std::move(done)](int response) {
        Answer answer;
        // Closing the dialog gives a negative response such as -4, which leaves answer.button as
        // Answer initialises it.
        if (response >= 0 && static_cast<size_t>(response) < buttonCount) answer.button = static_cast<size_t>(response);
        // The fields are read for every response, a dismissal included, while the dialog still
        // exists.
        if (text) answer.text = text->get_text();
        if (user) answer.user = user->get_text();
        if (password) answer.password = password->get_text();
        dialog->hide();
        // The dialog goes once its signal handler has returned.
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
        done(std::move(answer));
    });
    dialog->show();
    // The first field takes the focus, so that typing can start at once; without fields, GTK's own
    // choice stands.
    if (text)
        text->grab_focus();
    else if (user)
        user->grab_focus();
}

void GtkPageDialogs::chooseFiles(WindowHandle& window, FileRequest request,
                                 std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) {
    Gtk::Window* parent = parentOf(window);
    // GTK's chooser picks either files or folders: a folder input asks for folders.
    const auto action = request.allowsDirectories ? Gtk::FileChooser::Action::SELECT_FOLDER : Gtk::FileChooser::Action::OPEN;
    auto chooser = parent ? Gtk::FileChooserNative::create(request.message, *parent, action, tr("Open"), tr("Cancel"))
                          : Gtk::FileChooserNative::create(request.message, action, tr("Open"), tr("Cancel"));
    chooser->set_modal(true);
    chooser->set_select_multiple(request.allowsMultipleSelection);
    // GTK does not keep a native chooser alive while it is shown, so without this reference it
    // would vanish when this method returns.
    auto keep = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
    chooser->signal_response().connect([keep, done = std::move(done)](int response) {
        std::optional<std::vector<std::filesystem::path>> chosen;
        if (response == Gtk::ResponseType::ACCEPT) {
            // Accepting gives a list even if it ends up empty, which tells it apart from
            // cancelling.
            chosen.emplace();
            // Through C: the chosen GFiles have no C++ wrapper class to cast to.
            GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER((*keep)->gobj()));
            for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                // Each item comes with a reference of its own, released at the end of the round.
                auto* file = G_FILE(g_list_model_get_item(files, i));
                // A file without a local path, as on some remote locations, is left out.
                if (char* path = g_file_get_path(file)) {
                    chosen->push_back(path);
                    g_free(path);
                }
                g_object_unref(file);
            }
            g_object_unref(files);
        }
        (*keep)->hide();
        Glib::signal_idle().connect_once([keep] { keep->reset(); });
        done(std::move(chosen));
    });
    chooser->show();
}

}  // namespace quarn
