#include "views/app/BrowserWindow.hpp"

#include "base/I18n.hpp"

#include <gtkmm/eventcontrollerkey.h>

namespace quarn {

BrowserWindow::BrowserWindow() {
    set_default_size(kDefaultWidth, kDefaultHeight);
    set_size_request(kMinimumWidth, kMinimumHeight);
    // The controller owns the window and lets it go after the closing steps.
    set_hide_on_close(true);
    add_css_class("quarn-browser-window");

    noTitleBar_.set_visible(false);
    set_titlebar(noTitleBar_);
    set_show_menubar(true);

    // Escape that reached the window is dropped without a sound.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [](guint keyval, guint, Gdk::ModifierType) { return keyval == GDK_KEY_Escape; }, false);
    add_controller(keys);
}

}  // namespace quarn
