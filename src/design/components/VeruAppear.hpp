#pragma once

#include "design/AnimatedValue.hpp"
#include "design/components/Animator.hpp"
#include "design/components/VeruBin.hpp"

namespace quarn {

// The staggered entrance: the child waits transparent and 14 points low (not lowered
// under reduced motion) until it first comes on screen, then fades and rises into
// place with `expressive`, starting min(order, 10) × 0.045 seconds later. It enters
// once in its life; leaving the screen and coming back shows it in place.
class VeruAppear : public VeruBin {
public:
    VeruAppear(Gtk::Widget& content, int order);
    ~VeruAppear() override;

    bool isShown() const { return shown_; }
    int order() const { return order_; }
    // Entrance progress drawn now: 0 waiting, 1 in place.
    double progress() const;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void enter();

    int order_;
    bool shown_ = false;
    double offset_ = 0;
    guint delay_ = 0;
    AnimatedValue<1> progress_{{0.0}};
    Animator animator_;
};

// Applies the staggered entrance to `content`; returns the new (managed) wrapper.
VeruAppear& veruAppear(Gtk::Widget& content, int order);

}  // namespace quarn
