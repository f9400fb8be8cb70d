#pragma once

#include <string>

namespace Gtk {
class Widget;
}

namespace quarn::test {

// Draws `widget` (usually a window) as it is now, after its next frame, into
// $QUARN_SCREENSHOT_DIR/<fileName>. Does nothing when that variable is unset,
// so that screenshots are taken only when asked for.
void saveScreenshot(Gtk::Widget& widget, const std::string& fileName);

}  // namespace quarn::test
