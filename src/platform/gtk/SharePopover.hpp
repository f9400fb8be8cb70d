#pragma once

#include "base/Url.hpp"

#include <gdkmm/rectangle.h>

#include <optional>

namespace Gtk {
class Popover;
class Widget;
}  // namespace Gtk

namespace quarn {

// The share picker of this platform: a popover offering "Copy Link" and
// "Email Link…" for one address, attached to `anchor` (pointing at `at`, in the
// anchor's coordinates, or at the whole anchor). It frees itself when closed.
Gtk::Popover& showSharePopover(Gtk::Widget& anchor, const Url& address, std::optional<Gdk::Rectangle> at = std::nullopt);

}  // namespace quarn
