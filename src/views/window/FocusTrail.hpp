#pragma once

#include "design/components/Animator.hpp"

#include <gtkmm/widget.h>

namespace quarn {

// The thin reading-progress bar along the top edge in focus mode: a faint
// track over the whole width and a gradient capsule as wide as the progress
// (at least a short stub once there is any), with a cyan glow. Changes of
// progress move with the `interactive` motion. It takes no clicks.
class FocusTrail : public Gtk::Widget {
public:
    explicit FocusTrail(double thickness);
    ~FocusTrail() override;

    void setProgress(double progress);
    double progress() const { return progress_; }
    double thickness() const { return thickness_; }
    // The fill's width as drawn now (it trails a change while it moves).
    double drawnFillWidth() const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_map() override;

private:
    void tellProgress();

    double thickness_;
    double progress_ = 0;
    AnimatedValue<1> shown_{{0.0}};  // the progress being drawn
    Animator animator_;
};

}  // namespace quarn
