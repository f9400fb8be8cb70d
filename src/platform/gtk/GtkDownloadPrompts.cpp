/*
 * Asks where to save a download and whether to open a file, in dialogs that answer through a
 * callback instead of blocking. Both look up their parent window at the moment of asking and go
 * without one when there is none. Each response handler hides its dialog, leaves its release to an
 * idle callback and then calls back, so the dialog outlives the signal it is handling.
 */
#include "platform/gtk/GtkDownloadPrompts.hpp"

#include "base/I18n.hpp"

#include <gtkmm.h>

#include <memory>

namespace quarn {

Gtk::Window* GtkDownloadPrompts::activeApplicationWindow() {
    // The cast gives null when there is no default application or it is not a GTK one.
    auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    return app ? app->get_active_window() : nullptr;
}

bool GtkDownloadPrompts::hasPresentingWindow() const {
    // The function itself is tested first, since calling an empty std::function throws.
    return presentingWindow && presentingWindow() != nullptr;
}

void GtkDownloadPrompts::chooseSaveLocation(const std::string& name, const std::filesystem::path& folder,
                                            std::function<void(std::optional<std::filesystem::path>)> done) {
    Gtk::Window* parent = presentingWindow ? presentingWindow() : nullptr;
    auto chooser = parent ? Gtk::FileChooserNative::create("", *parent, Gtk::FileChooser::Action::SAVE, tr("Save"), tr("Cancel"))
                          : Gtk::FileChooserNative::create("", Gtk::FileChooser::Action::SAVE, tr("Save"), tr("Cancel"));
    chooser->set_modal(true);
    chooser->set_create_folders(true);
    chooser->set_current_name(name);
    try {
        chooser->set_current_folder(Gio::File::create_for_path(folder.string()));
    } catch (const Glib::Error&) {
        // A folder that does not exist yet: the dialog opens where it likes.
    }
    // The dialog keeps itself alive until the user answers.
    auto keep = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
    // The chooser owns this handler and the handler holds the chooser through keep, a cycle that
    // lasts until the idle callback empties the shared pointer.
    chooser->signal_response().connect([keep, done = std::move(done)](int response) mutable {
        // Stays empty on cancelling, and also when the chosen file has no local path.
        std::optional<std::filesystem::path> chosen;
        if (response == Gtk::ResponseType::ACCEPT)
            if (auto file = (*keep)->get_file(); file && !file->get_path().empty()) chosen = file->get_path();
        (*keep)->hide();
        auto answer = std::move(done);
        Glib::signal_idle().connect_once([keep] { keep->reset(); });
        answer(std::move(chosen));
    });
    chooser->show();
}

void GtkDownloadPrompts::confirmOpening(const std::string& message, const std::string& informativeText,
                                        std::function<void(bool open)> done) {
    Gtk::Window* parent = presentingWindow ? presentingWindow() : nullptr;
    auto* alert = parent ? new Gtk::MessageDialog(*parent, message, false, Gtk::MessageType::WARNING,
                                                  Gtk::ButtonsType::NONE, true)
                         : new Gtk::MessageDialog(message, false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    alert->set_secondary_text(informativeText);
    alert->add_button(tr("Cancel"), Gtk::ResponseType::CANCEL);
    alert->add_button(tr("Open"), Gtk::ResponseType::ACCEPT);
    // Pressing Enter straight away cancels, so opening takes a deliberate choice.
    alert->set_default_response(Gtk::ResponseType::CANCEL);
    // Closing the window hides it instead of destroying it, which leaves the deletion to the
    // response handler.
    alert->set_hide_on_close(true);
    alert->signal_response().connect([alert, done = std::move(done)](int response) {
        const bool open = response == Gtk::ResponseType::ACCEPT;
        alert->hide();
        // A local copy stays valid even if the callback runs the main loop and the idle callback
        // below deletes the dialog together with this handler.
        auto answer = done;
        Glib::signal_idle().connect_once([alert] { delete alert; });
        answer(open);
    });
    alert->show();
}

}  // namespace quarn
