#pragma once

#include "tabs/DownloadPrompts.hpp"

#include <functional>

namespace Gtk {
class Window;
}

namespace quarn {

// The download manager's questions as GTK dialogs: a native save dialog and a
// window-modal warning.
class GtkDownloadPrompts : public DownloadPrompts {
public:
    // The window that hosts the dialogs; by default the running application's active window.
    std::function<Gtk::Window*()> presentingWindow = activeApplicationWindow;
    static Gtk::Window* activeApplicationWindow();

    bool hasPresentingWindow() const override;
    void chooseSaveLocation(const std::string& name, const std::filesystem::path& folder,
                            std::function<void(std::optional<std::filesystem::path>)> done) override;
    void confirmOpening(const std::string& message, const std::string& informativeText,
                        std::function<void(bool open)> done) override;
};

}  // namespace quarn
