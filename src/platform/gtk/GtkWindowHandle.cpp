/*
 * Carries out requests on a GTK window: title and state, clipboard, pointer and page coordinates,
 * file choosers, confirmations and the share popover. The dialogs are shown without waiting and
 * answer from their response signal, by which time the handle may be gone; their handlers
 * therefore hold a weak pointer to alive_ and skip the callback once it has expired. Both file
 * choosers go through runChooser, which keeps the native object alive until it has answered.
 */
#include "platform/gtk/GtkWindowHandle.hpp"

#include "base/I18n.hpp"
#include "platform/gtk/SharePopover.hpp"
#include "platform/webkit/WebKitWebPage.hpp"

#include <gtkmm.h>

namespace quarn {

namespace {

using FileType = WindowHandle::FileType;

// The MIME types (and name patterns for types that systems name differently) of a content type.
void addType(const Glib::RefPtr<Gtk::FileFilter>& filter, FileType type) {
    // The rules of one filter are alternatives: for html, a file passes with the MIME type
    // text/html or with a name ending in .html or .htm.
    switch (type) {
        case FileType::html:
            filter->add_mime_type("text/html");
            filter->add_suffix("html");
            filter->add_suffix("htm");
            break;
        case FileType::pdf:
            filter->add_mime_type("application/pdf");
            break;
        case FileType::image:
            filter->add_mime_type("image/*");
            break;
        case FileType::plainText:
            filter->add_mime_type("text/plain");
            break;
        case FileType::webArchive:
            filter->add_mime_type("multipart/related");
            filter->add_mime_type("application/x-mimearchive");
            filter->add_suffix("mhtml");
            filter->add_suffix("mht");
            break;
        case FileType::xml:
            filter->add_mime_type("application/xml");
            filter->add_mime_type("text/xml");
            break;
        case FileType::json:
            filter->add_mime_type("application/json");
            break;
        case FileType::png:
            filter->add_mime_type("image/png");
            break;
        case FileType::markdown:
            filter->add_mime_type("text/markdown");
            filter->add_suffix("md");
            break;
    }
}

// One filter covers all the types, so the chooser shows their files together instead of offering
// an entry for each type. Without types it has no rules and accepts no file.
Glib::RefPtr<Gtk::FileFilter> filterOf(const std::vector<FileType>& types) {
    auto filter = Gtk::FileFilter::create();
    for (auto type : types) addType(filter, type);
    return filter;
}

// Keeps a native chooser alive until it has answered, then lets it go outside its own signal.
void runChooser(const Glib::RefPtr<Gtk::FileChooserNative>& chooser, std::function<void(int)> answered) {
    // The signal handler and the idle callback share this one reference. Emptying it breaks the
    // cycle between the chooser and the handler it owns; otherwise neither would ever be freed.
    auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
    chooser->signal_response().connect([held, answered = std::move(answered)](int response) {
        // Runs before the release is scheduled, because the callers still read the chosen files
        // from the chooser.
        answered(response);
        Glib::signal_idle().connect_once([held] { held->reset(); });
    });
    chooser->set_modal(true);
    chooser->show();
}

}  // namespace

std::string GtkWindowHandle::title() const {
    return window_.get_title();
}

void GtkWindowHandle::setTitle(const std::string& title) {
    window_.set_title(title);
}

// Requests the close as the title bar's button does, so handlers of the window's close request
// still run and can refuse it.
void GtkWindowHandle::performClose() {
    window_.close();
}

void GtkWindowHandle::present() {
    window_.present();
}

void GtkWindowHandle::toggleFullScreen() {
    if (window_.is_fullscreen())
        window_.unfullscreen();
    else
        window_.fullscreen();
}

void GtkWindowHandle::copyText(const std::string& text) {
    window_.get_clipboard()->set_text(text);
}

std::optional<Point> GtkWindowHandle::pointerPosition() const {
    auto surface = window_.get_surface();
    auto display = window_.get_display();
    // A window that has not been realized yet has no surface to measure against.
    if (!surface || !display) return std::nullopt;
    auto seat = display->get_default_seat();
    auto pointer = seat ? seat->get_pointer() : nullptr;
    if (!pointer) return std::nullopt;

    double x = 0, y = 0;
    Gdk::ModifierType mask{};
    // Fails when the pointer is not over this surface. On success x and y count from the surface's
    // top-left corner, any shadow included.
    if (!surface->get_device_position(pointer, x, y, mask)) return std::nullopt;
    // The surface may be larger than the window (client-side shadows).
    double offsetX = 0, offsetY = 0;
    // With a shadow of 20 pixels at the left and the top, a pointer at (120, 70) on the surface is
    // at (100, 50) in the window.
    gtk_native_get_surface_transform(GTK_NATIVE(window_.gobj()), &offsetX, &offsetY);
    x -= offsetX;
    y -= offsetY;
    // Over the shadow the pointer is on the surface but outside the window. The right and bottom
    // edges are exclusive: in a window 800 wide, x = 800 is already outside.
    if (x < 0 || y < 0 || x >= window_.get_width() || y >= window_.get_height()) return std::nullopt;
    return Point{x, y};
}

// Converts fractions of the page's view into fractions of the window, by way of pixels. In a 1000
// by 800 window whose 1000 by 700 view starts 100 below the top, (0.5, 0.5) is (500, 350) in the
// view, (500, 450) in the window and so (0.5, 0.5625).
Point GtkWindowHandle::windowUnitPoint(const WebPage& page, Point viewportUnit) const {
    auto* web = dynamic_cast<const WebKitWebPage*>(&page);
    GtkWidget* view = web ? web->widget() : nullptr;
    auto* window = GTK_WIDGET(window_.gobj());
    const double width = window_.get_width(), height = window_.get_height();
    // The point comes back unchanged for a page of another kind, a view outside this window or a
    // window without a size yet; the size test also keeps the division below from dividing by
    // zero.
    if (!view || width <= 0 || height <= 0 || gtk_widget_get_root(view) != GTK_ROOT(window)) return viewportUnit;
    const graphene_point_t inView = GRAPHENE_POINT_INIT(static_cast<float>(viewportUnit.x * gtk_widget_get_width(view)),
                                                       static_cast<float>(viewportUnit.y * gtk_widget_get_height(view)));
    graphene_point_t inWindow;
    if (!gtk_widget_compute_point(view, window, &inView, &inWindow)) return viewportUnit;
    return Point{inWindow.x / width, inWindow.y / height};
}

void GtkWindowHandle::chooseFilesToOpen(const OpenPanel& panel,
                                        std::function<void(std::vector<std::filesystem::path>)> done) {
    const std::string heading = panel.message.empty() ? tr("Open") : panel.message;
    auto chooser = Gtk::FileChooserNative::create(heading, window_, Gtk::FileChooser::Action::OPEN, tr("Open"),
                                                  tr("Cancel"));
    chooser->set_select_multiple(panel.multipleFiles);
    chooser->add_filter(filterOf(panel.types));
    std::weak_ptr<bool> alive = alive_;
    // A plain pointer, because a reference captured by the chooser's own handler would form a
    // second cycle that runChooser does not break. It stays valid, since runChooser holds the
    // chooser until after the answer.
    Gtk::FileChooserNative* raw = chooser.get();
    runChooser(chooser, [raw, alive, done = std::move(done)](int response) {
        if (alive.expired()) return;
        // Cancelling answers with an empty list, just as choosing only files without a local path
        // does.
        std::vector<std::filesystem::path> files;
        if (response == GTK_RESPONSE_ACCEPT) {
            GListModel* list = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(raw->gobj()));
            for (guint i = 0; list && i < g_list_model_get_n_items(list); ++i) {
                auto* file = G_FILE(g_list_model_get_item(list, i));
                if (char* path = g_file_get_path(file)) {
                    files.emplace_back(path);
                    g_free(path);
                }
                g_object_unref(file);
            }
            if (list) g_object_unref(list);
        }
        done(std::move(files));
    });
}

void GtkWindowHandle::chooseSaveLocation(const SavePanel& panel,
                                         std::function<void(std::optional<std::filesystem::path>)> done) {
    auto chooser = Gtk::FileChooserNative::create(tr("Save"), window_, Gtk::FileChooser::Action::SAVE, tr("Save"),
                                                  tr("Cancel"));
    chooser->set_create_folders(true);
    chooser->set_current_name(panel.suggestedName);
    chooser->add_filter(filterOf({panel.type}));
    std::weak_ptr<bool> alive = alive_;
    Gtk::FileChooserNative* raw = chooser.get();
    runChooser(chooser, [raw, alive, done = std::move(done)](int response) {
        if (alive.expired()) return;
        // Empty both on cancelling and when the chosen place has no local path; the callback
        // cannot tell the two apart.
        std::optional<std::filesystem::path> path;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(raw->gobj()))) {
                if (char* chosen = g_file_get_path(file)) {
                    path = chosen;
                    g_free(chosen);
                }
                g_object_unref(file);
            }
        }
        done(std::move(path));
    });
}

void GtkWindowHandle::confirm(const Alert& alert, std::function<void(bool confirmed)> done) {
    // The dialog does not belong to the handle: its response handler deletes it, whether or not
    // the handle still exists.
    auto* dialog = new Gtk::MessageDialog(window_, alert.message, false, Gtk::MessageType::WARNING,
                                          Gtk::ButtonsType::NONE, true);
    dialog->set_secondary_text(alert.informativeText);
    dialog->add_button(alert.cancelTitle, Gtk::ResponseType::CANCEL);
    auto* confirmButton = dialog->add_button(alert.confirmTitle, Gtk::ResponseType::ACCEPT);
    if (alert.destructive) confirmButton->add_css_class("destructive-action");
    // Pressing Enter straight away cancels, even when the action is not marked destructive.
    dialog->set_default_response(Gtk::ResponseType::CANCEL);
    std::weak_ptr<bool> alive = alive_;
    dialog->signal_response().connect([dialog, alive, done = std::move(done)](int response) {
        // Hiding and deleting come before the check of alive, or a dialog that outlived its handle
        // would stay on screen and never be freed.
        dialog->hide();
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
        // Only the confirm button answers true; Cancel, Escape and closing the dialog all answer
        // false.
        if (!alive.expired()) done(response == Gtk::ResponseType::ACCEPT);
    });
    dialog->show();
}

void GtkWindowHandle::showSharePicker(const Url& address) {
    // The popover is placed relative to this widget, which is the window's child when content_ is
    // not set. An anchor 1000 wide puts it at x = 880; one narrower than 120 puts it at 0 rather
    // than left of the edge.
    auto* anchor = content_ ? content_() : window_.get_child();
    if (!anchor) return;
    // Near the top-right corner, where the toolbar's share button sits.
    showSharePopover(*anchor, address, Gdk::Rectangle(std::max(0, anchor->get_width() - 120), 44, 1, 1));
}

}  // namespace quarn
