#include "views/window/PermissionBanner.hpp"

namespace quarn {

PermissionBanner::PermissionBanner(PermissionPrompt prompt)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), prompt_(std::move(prompt)) {
    add_css_class("quarn-permission-banner");
}

}  // namespace quarn
