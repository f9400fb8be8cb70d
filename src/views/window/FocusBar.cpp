#include "views/window/FocusBar.hpp"

#include "windows/BrowserWindowState.hpp"
#include "windows/CommandID.hpp"
#include "views/window/FocusPill.hpp"
#include "views/window/FocusTrail.hpp"

#include <gtkmm/object.h>

namespace quarn {

FocusBar::FocusBar(BrowserWindowState& state, AppEnvironment& environment)
    : state_(state), environment_(environment) {
    trail_ = Gtk::make_managed<FocusTrail>(3.0);
    pill_ = Gtk::make_managed<FocusPill>([this] { state_.performCommand(CommandID::toggleFocusMode); });
}

void FocusBar::setShown(bool shown) {
    trail_->set_visible(shown);
    pill_->set_visible(shown);
}

}  // namespace quarn
