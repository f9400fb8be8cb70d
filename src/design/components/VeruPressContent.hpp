#pragma once

#include "design/VeruHaptics.hpp"
#include "design/components/Animator.hpp"

#include <gtkmm/widget.h>

#include <optional>

namespace quarn {

// The label of a press-styled button: while pressed it shrinks to `scale` about its
// centre (not under reduced motion) and dims to 0.82, animated with the `interactive`
// token of its policy; a press-down plays the style's haptic.
class VeruPressContent : public Gtk::Widget {
public:
    VeruPressContent(Gtk::Widget& label, double scale, std::optional<VeruHaptics::Kind> haptic);
    ~VeruPressContent() override;

    void setPressed(bool pressed);
    bool isPressed() const { return pressed_; }
    Gtk::Widget& label() { return label_; }

    // The label's current scale and opacity (for tests).
    double currentScale() const;
    double currentOpacity() const;
    bool isAnimating() const { return animator_.isRunning(); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Widget& label_;
    double scale_;
    std::optional<VeruHaptics::Kind> haptic_;
    bool pressed_ = false;
    AnimatedValue<2> look_{{1.0, 1.0}};  // scale, opacity
    Animator animator_;
};

}  // namespace quarn
