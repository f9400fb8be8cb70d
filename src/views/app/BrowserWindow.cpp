/*
 * Stacks the menu bar above the content in one vertical box and decides which menu model that bar
 * shows. The constructor subscribes to the window's application property and to the GTK setting
 * for a shell-drawn menu bar, and followApplication also subscribes to the application's own
 * menubar property. A change in any of them ends in followMenuBar.
 */
#include "views/app/BrowserWindow.hpp"

#include "base/I18n.hpp"

#include <gtkmm/application.h>
#include <gtkmm/settings.h>

namespace quarn {

BrowserWindow::BrowserWindow() {
    set_default_size(kDefaultWidth, kDefaultHeight);
    set_size_request(kMinimumWidth, kMinimumHeight);
    // The controller owns the window and lets it go after the closing steps.
    set_hide_on_close(true);
    add_css_class("quarn-browser-window");

    noTitleBar_.set_visible(false);
    set_titlebar(noTitleBar_);
    // GTK's own menu bar makes every menu with the window; this one when first opened.
    set_show_menubar(false);
    layout_.append(menuBar_);
    set_child(layout_);
    menuBar_.handleMenuKeyIn(*this);

    if (auto settings = Gtk::Settings::get_default())
        shellShowsMenuBar_ = settings->property_gtk_shell_shows_menubar().signal_changed().connect(
            sigc::mem_fun(*this, &BrowserWindow::followMenuBar));
    property_application().signal_changed().connect(sigc::mem_fun(*this, &BrowserWindow::followApplication));
    // The signals report later changes only, so the starting state is read here once.
    followApplication();
}

BrowserWindow::~BrowserWindow() {
    applicationMenuBar_.disconnect();
    shellShowsMenuBar_.disconnect();
}

void BrowserWindow::setContent(Gtk::Widget& content) {
    // Takes out the previous content first, so the box holds one content widget at a time.
    unsetContent();
    content.set_vexpand(true);
    layout_.append(content);
    content_ = &content;
}

void BrowserWindow::unsetContent() {
    if (!content_) return;
    layout_.remove(*content_);
    content_ = nullptr;
}

void BrowserWindow::followApplication() {
    // Drops the previous application's signal, or its changes would keep driving this window's
    // bar.
    applicationMenuBar_.disconnect();
    if (auto application = get_application())
        applicationMenuBar_ = application->property_menubar().signal_changed().connect(
            sigc::mem_fun(*this, &BrowserWindow::followMenuBar));
    followMenuBar();
}

void BrowserWindow::followMenuBar() {
    auto application = get_application();
    auto settings = Gtk::Settings::get_default();
    const bool shellShowsIt = settings && settings->property_gtk_shell_shows_menubar().get_value();
    menuBar_.setModel(application && !shellShowsIt ? application->get_menubar() : Glib::RefPtr<Gio::MenuModel>());
}

}  // namespace quarn
