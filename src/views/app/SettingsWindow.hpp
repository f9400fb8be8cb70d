#pragma once

#include <gtkmm/window.h>

namespace quarn {

class AppEnvironment;

// The settings window: one per process, made on first use and hidden (not
// destroyed) when closed. Its sections come with the settings views.
class SettingsWindow : public Gtk::Window {
public:
    static constexpr int kDefaultWidth = 780;
    static constexpr int kDefaultHeight = 560;
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 480;

    explicit SettingsWindow(AppEnvironment& environment);

private:
    AppEnvironment& environment_;
};

}  // namespace quarn
