#pragma once

#include "windows/WindowHandle.hpp"

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace quarn {

// A browser window's GTK window as its state and tabs see it. The window's
// controller owns both and keeps the window alive as long as this handle.
// Panels and alerts are window-modal; their completions are dropped once the
// handle has gone.
class GtkWindowHandle : public WindowHandle {
public:
    // `content`: where the share picker points (near its top-right corner);
    // the window's child when not given.
    explicit GtkWindowHandle(Gtk::Window& window, std::function<Gtk::Widget*()> content = {})
        : window_(window), content_(std::move(content)) {}

    std::string title() const override;
    void setTitle(const std::string& title) override;
    // Emits close-request, so the window's own close handling runs.
    void performClose() override;
    void present() override;
    void toggleFullScreen() override;
    void copyText(const std::string& text) override;
    std::optional<Point> pointerPosition() const override;
    Point windowUnitPoint(const WebPage& page, Point viewportUnit) const override;

    // File choosers (portal or GTK's own), modal for the window.
    void chooseFilesToOpen(const OpenPanel& panel,
                           std::function<void(std::vector<std::filesystem::path>)> done) override;
    void chooseSaveLocation(const SavePanel& panel,
                            std::function<void(std::optional<std::filesystem::path>)> done) override;
    // A warning dialog; the cancelling button is the default one.
    void confirm(const Alert& alert, std::function<void(bool confirmed)> done) override;
    // A popover with "Copy Link" and "Email Link…" (a mailto: address).
    void showSharePicker(const Url& address) override;

    // The window itself, as the parent of dialogs.
    Gtk::Window& gtkWindow() const { return window_; }

private:
    Gtk::Window& window_;
    std::function<Gtk::Widget*()> content_;
    // Completions hold it weakly: they are dropped once the handle has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
