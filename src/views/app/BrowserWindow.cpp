#include "views/app/BrowserWindow.hpp"

#include "base/I18n.hpp"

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
}

}  // namespace quarn
