#pragma once

#include "design/AmbientTheme.hpp"
#include "design/components/Animator.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace quarn {

class AmbientBackground;

// A theme picker's cell: a small still preview of an ambient theme (84 × 54,
// rounded, always in the theme's own scheme: dark for obsidian and cosmos,
// light otherwise, whatever the window's) over the theme's title. The
// selected cell is outlined with the accent gradient and titled in the
// primary style. It is one button for accessibility, read as "Title,
// Subtitle", selected or not; its tooltip is the subtitle.
class AmbientThemeSwatch : public Gtk::Button {
public:
    static constexpr int kPreviewWidth = 84;
    static constexpr int kPreviewHeight = 54;

    AmbientThemeSwatch(AmbientTheme theme, bool isSelected);

    AmbientTheme theme() const { return theme_; }
    // A change of selection follows the current AnimationTransaction, if any.
    void setSelected(bool isSelected);
    bool isSelected() const { return selected_; }

    // "Aurora, Slow coloured light".
    std::string accessibleLabel() const;
    AmbientBackground& preview() { return *background_; }
    Gtk::Label& titleLabel() { return *title_; }
    // How far the selection outline is drawn: 0 none … 1 full.
    double markProgress() const;

private:
    class Preview;

    void updateAccessibility();

    AmbientTheme theme_;
    bool selected_;
    Preview* preview_;
    AmbientBackground* background_;
    Gtk::Label* title_;
};

}  // namespace quarn
