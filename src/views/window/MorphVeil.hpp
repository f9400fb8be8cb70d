#pragma once

#include "base/Scheduler.hpp"
#include "design/AnimatedValue.hpp"
#include "design/CancellableDelay.hpp"
#include "design/components/Animator.hpp"
#include "windows/TabMorph.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

class VeruProgressIndicator;

// The veil through which a tab opened from a pressed link comes into view: a
// small card with a gradient rim at the press point grows to the whole area
// (with reduced motion it covers it at once), shows a spinner over the tab's
// title, then fades. `onFinished` runs exactly once per veil: after the fade,
// or on the next turn of the main loop when the veil goes before that. It
// takes no pointer input and is hidden from assistive technologies.
class MorphVeil : public Gtk::Widget {
public:
    static constexpr double kStartScale = 0.06;
    static constexpr double kStartRadius = 26;
    static constexpr double kRimWidth = 2;
    static constexpr Scheduler::Duration kGrownFor{420};
    static constexpr Scheduler::Duration kGrownForReducedMotion{120};
    static constexpr Scheduler::Duration kFadeFor{280};

    MorphVeil(TabMorph morph, std::string title, Scheduler& scheduler, std::function<void()> onFinished);
    ~MorphVeil() override;

    const TabMorph& morph() const { return morph_; }
    void setTitle(const std::string& title);
    const Gtk::Label& titleLabel() const { return *title_; }

    // The look now, for tests: growth and fade from 0 to 1, the scale drawn,
    // and the anchor as a unit point of the veil.
    double expandedProgress() const;
    double fadedProgress() const;
    double drawnScale() const;
    Point anchor() const;
    // The scale of the first frame drawn, once there was one.
    std::optional<double> firstDrawnScale() const { return firstDrawnScale_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_map() override;

private:
    // One run of the timeline; it outlives the veil until onFinished has run.
    struct Run {
        std::function<void()> onFinished;
        MorphVeil* veil = nullptr;  // none once the veil has gone
        void finish();
    };

    void play();
    void fade();

    TabMorph morph_;
    Scheduler& scheduler_;
    std::shared_ptr<Run> run_;
    CancellableDelay delay_;
    bool reduceMotion_ = false;
    guint startTick_ = 0;
    std::optional<double> firstDrawnScale_;
    AnimatedValue<1> expanded_{{0.0}};
    AnimatedValue<1> faded_{{0.0}};
    Gtk::Box* stack_;
    VeruProgressIndicator* spinner_;
    Gtk::Label* title_;
    Animator animator_;
};

}  // namespace quarn
