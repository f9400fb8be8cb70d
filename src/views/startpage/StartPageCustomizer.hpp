#pragma once

#include "app/AppSettings.hpp"
#include "design/AmbientTheme.hpp"

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include <vector>

namespace quarn {

class AmbientThemeSwatch;
class WindowEnvironment;

// The start page's small settings panel: which sections it shows, the ambient
// theme behind it and whether that moves. It keeps no state: every control
// shows a field of the settings, and every change hands the environment a
// copy of the settings with that one field changed. It follows the settings
// while open.
class StartPageCustomizer : public Gtk::Box {
public:
    static constexpr int kWidth = 320;

    explicit StartPageCustomizer(WindowEnvironment& environment);

    // Sets the theme inside an `expressive` animation, so that the swatches'
    // mark and the page's background change together.
    void selectTheme(AmbientTheme theme);
    bool isSelected(AmbientTheme theme) const;
    // Shows the stored settings again (the page calls it when they change).
    void refresh();

    // The controls, for tests: the section checkboxes in order, the swatches
    // in theme order, the motion checkbox and the note under it.
    const std::vector<Gtk::CheckButton*>& sectionChecks() const { return checks_; }
    const std::vector<AmbientThemeSwatch*>& swatches() const { return swatches_; }
    Gtk::CheckButton& motionCheck() { return *motion_; }
    Gtk::Label& note() { return *note_; }

private:
    void refresh(const AppSettings& settings);

    WindowEnvironment& environment_;
    std::vector<Gtk::CheckButton*> checks_;
    std::vector<AmbientThemeSwatch*> swatches_;
    Gtk::CheckButton* motion_;
    Gtk::Label* note_;
    bool refreshing_ = false;
};

}  // namespace quarn
