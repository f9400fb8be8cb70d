#pragma once

#include "base/Uuid.hpp"

#include <gtkmm/droptarget.h>
#include <gtkmm/widget.h>

namespace quarn {

class BrowserWindowState;

// The drop target of one tab's own widget (a strip chip or a sidebar row):
// `targeted` is true while a drag is over the widget, which redraws to show
// its drop indicator; a dropped text goes through the window's tab drop rules
// with the tab as the target. The widget owns `targeted` and outlives the target.
Glib::RefPtr<Gtk::DropTarget> makeTabDropTarget(Gtk::Widget& widget, bool& targeted, BrowserWindowState& state,
                                                Uuid tab);

}  // namespace quarn
