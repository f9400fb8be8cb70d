#pragma once

#include "design/AnimatedValue.hpp"
#include "design/VeruProgress.hpp"
#include "design/components/Animator.hpp"

#include <gtkmm/widget.h>

#include <optional>
#include <string>

namespace quarn {

// Progress as a gradient bar, a ring or a spinner. A known fraction is a filled part
// that grows with the value (animated with `standard`); an unknown one a segment
// sliding along the bar in step with the clock (at most 30 frames a second, only while
// the motion policy allows decorative motion; otherwise a still bar at 60 %), or a
// still quarter arc on the ring. The spinner (16 points unless sized) is an arc in the
// text colour turning once a second while it spins and is mapped (still at the top
// under reduced motion); stopped, it draws nothing. One accessible progress element:
// the label ("Loading" when empty), the whole percentage as its value, busy while a
// spinner spins.
class VeruProgressIndicator : public Gtk::Widget {
public:
    using Style = VeruProgress::Style;

    VeruProgressIndicator(std::optional<double> progress, Style style, double thickness, std::string label = {});
    ~VeruProgressIndicator() override;

    void setProgress(std::optional<double> progress);
    void setStyle(Style style);
    void setThickness(double thickness);
    void setLabel(const std::string& label);
    // For the spinner style: whether it shows work going on.
    void setSpinning(bool spinning);
    bool isSpinning() const { return spinning_; }

    std::optional<double> progress() const { return progress_; }
    // The value drawn now (the animated progress), for tests.
    double drawnProgress() const;
    // Redrawn with the clock: a sliding bar or a turning spinner.
    bool isSliding() const { return tickId_ != 0; }
    std::string accessibleValue() const { return VeruProgress::accessibilityValue(progress_); }
    std::string accessibleLabel() const { return VeruProgress::accessibilityLabel(label_); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void updateAccessibility();
    void updateTicking();
    void drawLine(GtkSnapshot* s, float width, float height);
    struct Circle {
        cairo_t* cr;
        double cx, cy, radius;
    };
    Circle beginCircle(GtkSnapshot* s, float width, float height) const;
    void drawRing(GtkSnapshot* s, float width, float height);
    void drawSpinner(GtkSnapshot* s, float width, float height);

    std::optional<double> progress_;
    Style style_;
    double thickness_;
    std::string label_;
    bool spinning_ = true;
    AnimatedValue<1> shown_{{0.0}};
    guint tickId_ = 0;
    gint64 lastFrame_ = 0;
    sigc::connection policyConnection_;
    Animator animator_;
};

}  // namespace quarn
