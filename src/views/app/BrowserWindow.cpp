#include "views/app/BrowserWindow.hpp"

#include "base/I18n.hpp"

#include <gtkmm/eventcontrollerkey.h>

namespace quarn {

BrowserWindow::BrowserWindow() : content_(Gtk::Orientation::VERTICAL) {
    set_default_size(kDefaultWidth, kDefaultHeight);
    set_size_request(kMinimumWidth, kMinimumHeight);
    // The controller owns the window and lets it go after the closing steps.
    set_hide_on_close(true);
    add_css_class("quarn-browser-window");

    address_.set_hexpand(true);
    address_.set_size_request(480, -1);
    address_.set_placeholder_text(tr("Search or enter address"));
    address_.set_input_purpose(Gtk::InputPurpose::URL);
    titleBar_.set_title_widget(address_);
    set_titlebar(titleBar_);
    set_show_menubar(true);

    content_.set_hexpand(true);
    content_.set_vexpand(true);
    set_child(content_);

    // Escape that reached the window is dropped without a sound.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [](guint keyval, guint, Gdk::ModifierType) { return keyval == GDK_KEY_Escape; }, false);
    add_controller(keys);
}

GtkWidget* BrowserWindow::content() const {
    return gtk_widget_get_first_child(GTK_WIDGET(content_.gobj()));
}

void BrowserWindow::showContent(GtkWidget* widget) {
    GtkWidget* shown = content();
    if (shown == widget) return;
    if (shown) gtk_box_remove(content_.gobj(), shown);
    if (!widget) return;
    if (gtk_widget_get_parent(widget)) gtk_widget_unparent(widget);
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    gtk_box_append(content_.gobj(), widget);
}

}  // namespace quarn
