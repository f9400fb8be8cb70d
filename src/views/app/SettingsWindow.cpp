#include "views/app/SettingsWindow.hpp"

#include "base/I18n.hpp"

namespace quarn {

SettingsWindow::SettingsWindow(AppEnvironment& environment) : environment_(environment) {
    set_title(tr("Settings"));
    set_default_size(kDefaultWidth, kDefaultHeight);
    set_size_request(kMinimumWidth, kMinimumHeight);
    set_hide_on_close(true);
    add_css_class("quarn-settings-window");
}

}  // namespace quarn
