#pragma once

#include "windows/WindowHandle.hpp"

namespace Gtk {
class Window;
}

namespace quarn {

// A browser window's GTK window as its state and tabs see it. The window's
// controller owns both and keeps the window alive as long as this handle.
class GtkWindowHandle : public WindowHandle {
public:
    explicit GtkWindowHandle(Gtk::Window& window) : window_(window) {}

    std::string title() const override;
    void setTitle(const std::string& title) override;
    // Emits close-request, so the window's own close handling runs.
    void performClose() override;
    void present() override;
    void copyText(const std::string& text) override;
    std::optional<Point> pointerPosition() const override;

private:
    Gtk::Window& window_;
};

}  // namespace quarn
