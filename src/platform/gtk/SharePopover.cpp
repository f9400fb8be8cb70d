/*
 * Builds a popover with two buttons for one address, shows it and hands back a reference that is
 * valid only until the popover has closed. The buttons capture the address as text, so the Url
 * need not outlive the call. Either button, or the anchor being unmapped, pops it down; the closed
 * handler then does the cleanup.
 */
#include "platform/gtk/SharePopover.hpp"

#include "base/I18n.hpp"

#include <giomm/appinfo.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>

#include <memory>
#include <utility>

namespace quarn {

Gtk::Popover& showSharePopover(Gtk::Widget& anchor, const Url& address, std::optional<Gdk::Rectangle> at) {
    const std::string text = address.absoluteString();

    auto* popover = new Gtk::Popover();
    popover->set_name("share-popover");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* copy = Gtk::make_managed<Gtk::Button>(tr("Copy Link"));
    auto* email = Gtk::make_managed<Gtk::Button>(tr("Email Link…"));
    for (auto* button : {copy, email}) {
        button->set_has_frame(false);
        box->append(*button);
    }
    popover->set_child(*box);
    popover->set_parent(anchor);
    popover->set_position(Gtk::PositionType::BOTTOM);
    if (at) popover->set_pointing_to(*at);

    copy->signal_clicked().connect([popover, text] {
        popover->get_clipboard()->set_text(text);
        popover->popdown();
    });
    email->signal_clicked().connect([popover, text] {
        try {
            // Escaping keeps the address whole inside the body: its "?a=1&b=2" becomes
            // "%3Fa%3D1%26b%3D2", so the & does not start another mailto field.
            Gio::AppInfo::launch_default_for_uri("mailto:?body=" + Glib::uri_escape_string(text));
        } catch (const Glib::Error&) {
            // No mail program: nothing to hand the link to.
        }
        popover->popdown();
    });
    // The anchor may leave the screen, or go away, while the popover is open:
    // close the popover then, and keep the anchor until the popover is gone.
    GtkWidget* anchorObject = GTK_WIDGET(g_object_ref(anchor.gobj()));
    auto unmapped = std::make_shared<sigc::connection>();
    *unmapped = anchor.signal_unmap().connect([popover] { popover->popdown(); });
    auto dropped = std::make_shared<bool>(false);
    popover->signal_closed().connect([popover, anchorObject, unmapped, dropped] {
        // Only the first close schedules the cleanup; a second one would delete the popover twice.
        if (std::exchange(*dropped, true)) return;
        // A later unmap of the anchor would otherwise reach a deleted popover.
        unmapped->disconnect();
        // Deleting waits for idle because the popover is still emitting its signal here. It leaves
        // its parent before it is deleted, and the anchor's reference goes last.
        Glib::signal_idle().connect_once([popover, anchorObject] {
            popover->unparent();
            delete popover;
            g_object_unref(anchorObject);
        });
    });
    popover->popup();
    return *popover;
}

}  // namespace quarn
