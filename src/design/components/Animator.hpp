#pragma once

#include "design/AnimatedValue.hpp"
#include "design/MotionAnimation.hpp"

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <vector>

namespace quarn {

// Drives animated values of one widget (which must outlive it: make it a member) from its frame clock. Each value is a track:
// animate() starts or retargets it, onFrame sees each new value (and the final one),
// onSettled runs once it rests. A widget that is not mapped cannot tick, so its
// values jump to their targets; unmapping finishes running tracks at once.
class Animator {
public:
    explicit Animator(Gtk::Widget& widget);
    ~Animator();

    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // Seconds on the monotonic clock.
    static double now();

    template <std::size_t N>
    void animate(AnimatedValue<N>& value, const typename AnimatedValue<N>::Vector& target,
                 const MotionAnimation& animation,
                 std::function<void(const typename AnimatedValue<N>::Vector&)> onFrame = {},
                 std::function<void()> onSettled = {}) {
        animateAfter(0, value, target, animation, std::move(onFrame), std::move(onSettled));
    }

    // As animate(), but the motion starts `delay` seconds from now; until then
    // the value holds where it is (staggered entrances share one animator).
    template <std::size_t N>
    void animateAfter(double delay, AnimatedValue<N>& value, const typename AnimatedValue<N>::Vector& target,
                      const MotionAnimation& animation,
                      std::function<void(const typename AnimatedValue<N>::Vector&)> onFrame = {},
                      std::function<void()> onSettled = {}) {
        value.animateTo(target, animation, now() + delay);
        auto* v = &value;
        run(v,
            [v, onFrame = std::move(onFrame)](double t, bool finish) {
                if (finish) v->jumpTo(v->target());
                const bool settled = v->isSettled(t);
                if (onFrame) onFrame(settled ? v->target() : v->valueAt(t));
                return !settled;
            },
            std::move(onSettled));
    }

    // Stops driving `value` where it is (no callbacks).
    void cancel(const void* value);
    // Moves every running value to its target now.
    void finishAll();
    bool isRunning() const { return !tracks_.empty(); }

private:
    struct Track {
        const void* key;
        unsigned long long id;
        std::function<bool(double, bool)> step;  // returns true while still moving
        std::function<void()> onSettled;
    };

    void run(const void* key, std::function<bool(double, bool)> step, std::function<void()> onSettled);
    void tick(double t);
    void ensureTicking();
    void stopTicking();

    GtkWidget* widget_;
    guint tickId_ = 0;
    gulong unmapHandler_ = 0;
    std::vector<Track> tracks_;
    unsigned long long nextId_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
