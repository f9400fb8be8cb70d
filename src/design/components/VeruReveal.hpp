#pragma once

#include "design/AnimatedValue.hpp"
#include "design/MotionAnimation.hpp"
#include "design/components/Animator.hpp"
#include "design/components/VeruBin.hpp"

#include <sigc++/signal.h>

namespace quarn {

// Shows or hides its child by growing or shrinking its height from the top,
// fading the child with it, so what follows in a column moves along smoothly.
// Hidden, it takes no room and no input. A change while moving turns round
// from where it is.
class VeruReveal : public VeruBin {
public:
    VeruReveal();
    ~VeruReveal() override;

    void setRevealed(bool revealed, const MotionAnimation& animation);
    bool revealed() const { return revealed_; }
    // How far shown now: 0 hidden, 1 whole (a spring may pass 1 on its way).
    double progress() const;
    bool isMoving() const { return animator_.isRunning(); }
    // Emitted once a motion has come to rest.
    sigc::signal<void()>& signalSettled() { return settled_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    AnimatedValue<1> progress_{{0.0}};
    bool revealed_ = false;
    Animator animator_;
    sigc::signal<void()> settled_;
};

}  // namespace quarn
