#include "platform/gtk/GtkWindowHandle.hpp"

#include <gtkmm.h>

namespace quarn {

std::string GtkWindowHandle::title() const {
    return window_.get_title();
}

void GtkWindowHandle::setTitle(const std::string& title) {
    window_.set_title(title);
}

void GtkWindowHandle::performClose() {
    window_.close();
}

void GtkWindowHandle::present() {
    window_.present();
}

void GtkWindowHandle::copyText(const std::string& text) {
    window_.get_clipboard()->set_text(text);
}

std::optional<Point> GtkWindowHandle::pointerPosition() const {
    auto surface = window_.get_surface();
    auto display = window_.get_display();
    if (!surface || !display) return std::nullopt;
    auto seat = display->get_default_seat();
    auto pointer = seat ? seat->get_pointer() : nullptr;
    if (!pointer) return std::nullopt;

    double x = 0, y = 0;
    Gdk::ModifierType mask{};
    if (!surface->get_device_position(pointer, x, y, mask)) return std::nullopt;
    // The surface may be larger than the window (client-side shadows).
    double offsetX = 0, offsetY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window_.gobj()), &offsetX, &offsetY);
    x -= offsetX;
    y -= offsetY;
    if (x < 0 || y < 0 || x >= window_.get_width() || y >= window_.get_height()) return std::nullopt;
    return Point{x, y};
}

}  // namespace quarn
