#pragma once

#include "tabs/PermissionPrompt.hpp"

#include <gtkmm/box.h>

namespace quarn {

// The card that asks whether the page may use the camera or the microphone.
class PermissionBanner : public Gtk::Box {
public:
    explicit PermissionBanner(PermissionPrompt prompt);

private:
    PermissionPrompt prompt_;
};

}  // namespace quarn
