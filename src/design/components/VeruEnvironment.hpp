#pragma once

#include "design/MotionAnimation.hpp"
#include "design/MotionPolicy.hpp"
#include "design/MotionToken.hpp"
#include "design/Veru.hpp"

#include <gtkmm/widget.h>

#include <optional>

namespace quarn {

// Values that travel down the widget tree: the motion policy (published by the
// window's VeruRoot, overridable for a subtree) and the density.
class VeruEnvironment {
public:
    // The policy of the nearest override around `widget`, else of its window's
    // VeruRoot, else the default policy (a window without VeruRoot).
    static MotionPolicy policy(const Gtk::Widget& widget);
    static void overridePolicy(Gtk::Widget& widget, std::optional<MotionPolicy> policy);

    // The animation for `token` under the policy of `widget`.
    static MotionAnimation animation(const Gtk::Widget& widget, MotionToken token);

    // The density of the nearest ancestor that sets one; `regular` by default.
    static Veru::Density density(const Gtk::Widget& widget);
    static void setDensity(Gtk::Widget& widget, Veru::Density density);
};

}  // namespace quarn
