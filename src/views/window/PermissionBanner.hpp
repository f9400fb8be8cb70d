#pragma once

#include "tabs/PermissionBannerModel.hpp"
#include "tabs/PermissionPrompt.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace Gtk {
class CheckButton;
}

namespace quarn {

class BorderedButton;
class VeruProminentButton;

// The card that asks whether the page may use the camera or the microphone.
// Deny (also Escape, while nothing else takes the key) and Allow answer the
// prompt once, with the state of "Remember for this site"; answering clears
// the tab's prompt, which removes the banner.
class PermissionBanner : public Gtk::Box {
public:
    static constexpr int width = 460;

    explicit PermissionBanner(PermissionPrompt prompt);

    const PermissionPrompt& prompt() const { return model_.prompt(); }
    Gtk::CheckButton& rememberBox() { return *remember_; }
    Gtk::Button& denyButton();
    Gtk::Button& allowButton();

private:
    PermissionBannerModel model_;
    Gtk::CheckButton* remember_;
    BorderedButton* deny_;
    VeruProminentButton* allow_;
};

}  // namespace quarn
