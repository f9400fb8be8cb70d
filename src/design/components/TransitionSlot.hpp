#pragma once

#include "design/MotionAnimation.hpp"
#include "design/VeruTransition.hpp"
#include "design/components/Animator.hpp"

#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <vector>

namespace quarn {

// A place for one child that comes and goes with a transition. A removed child stays
// drawn (and stops taking input) until its exit has finished, then it is unparented;
// a child shown again while it leaves turns round from where it is. The animation is
// the caller's: given explicitly, or else that of the current AnimationTransaction
// (no transaction: no animation). All children fill the slot; the newest is on top.
class TransitionSlot : public Gtk::Widget {
public:
    TransitionSlot();
    ~TransitionSlot() override;

    // Shows `child` (null: shows nothing); the previous child leaves.
    void setChild(Gtk::Widget* child, VeruTransition transition = VeruTransition::opacity(),
                  std::optional<MotionAnimation> animation = std::nullopt);
    Gtk::Widget* child() const;

    // Children still drawn while they leave.
    size_t leavingCount() const;
    bool isLeaving(const Gtk::Widget& child) const;
    // Emitted when the last leaving child has gone and no child is shown, so
    // that a slot kept only for an exit can itself be taken away.
    sigc::signal<void()>& signalEmptied() { return emptied_; }
    // The look of a child now (progress 1 in place, 0 removed), for tests.
    std::optional<VeruTransition::Frame> frameOf(const Gtk::Widget& child) const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Entry {
        Gtk::Widget* widget;
        VeruTransition transition;
        AnimatedValue<1> progress;
        bool leaving = false;
    };

    Entry* find(const Gtk::Widget* widget);
    const Entry* find(const Gtk::Widget* widget) const;
    void animate(Entry& entry, double target, const MotionAnimation& animation);
    void removeEntry(Gtk::Widget* widget);

    std::vector<std::unique_ptr<Entry>> entries_;
    Gtk::Widget* current_ = nullptr;
    Animator animator_;
    sigc::signal<void()> emptied_;
};

}  // namespace quarn
