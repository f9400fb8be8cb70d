#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
}

namespace quarn::test {

// What `widget` (usually a window) draws now, its own background included, as
// its renderer draws it for the screen; null when it draws nothing. The caller
// owns the texture.
GdkTexture* renderWidget(Gtk::Widget& widget);

// The widget's own area of that picture, in its own coordinates (a window's frame
// left out), as cairo's ARGB32 pixels (blue, green, red, alpha in memory).
struct WidgetPixels {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    // 0 outside the widget.
    uint32_t at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y) * width + x] : 0;
    }
};
WidgetPixels widgetPixels(Gtk::Widget& widget);

// Draws `widget` (usually a window) as it is now, after its next frame, into
// $QUARN_SCREENSHOT_DIR/<fileName>. Does nothing when that variable is unset,
// so that screenshots are taken only when asked for.
void saveScreenshot(Gtk::Widget& widget, const std::string& fileName);

}  // namespace quarn::test
