#include "views/window/FocusTrail.hpp"

namespace quarn {

FocusTrail::FocusTrail(double thickness) : thickness_(thickness) {
    add_css_class("quarn-focus-trail");
    set_size_request(-1, static_cast<int>(thickness));
}

void FocusTrail::setProgress(double progress) { progress_ = progress; }

}  // namespace quarn
