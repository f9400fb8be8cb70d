#pragma once

#include "design/AmbientPainter.hpp"
#include "design/AmbientTheme.hpp"
#include "design/components/Animator.hpp"

#include <gdk/gdk.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <optional>
#include <tuple>

namespace quarn {

// The ambient background behind the start page: the theme's base, its field of
// glows painted at a quarter of the width and height and enlarged (which
// softens it and costs a sixteenth of the pixels), and the stars of cosmos.
// An animated theme moves only while the window's motion policy allows
// decorative motion, redrawing at most every 0.05 seconds with T = seconds
// since 1 January 2001, and less often when a frame costs more than a fifth of
// that (software rendering repaints the whole window), so the main loop keeps
// time for its other work; otherwise it is drawn once at T = 0 and holds no tick
// callback. It takes no input and is hidden from accessibility.
class AmbientBackground : public Gtk::Widget {
public:
    explicit AmbientBackground(AmbientTheme theme = AmbientTheme::aurora, bool isPrivate = false);
    ~AmbientBackground() override;

    static constexpr double kMinimumInterval = 0.05;
    // A redraw may take at most this share of the time between redraws.
    static constexpr double kDrawingShare = 0.2;

    // A new theme cross-fades with the current AnimationTransaction, if any.
    void setTheme(AmbientTheme theme);
    AmbientTheme theme() const { return theme_; }
    void setPrivate(bool isPrivate);
    bool isPrivate() const { return isPrivate_; }

    // Whether a tick callback drives the picture now.
    bool isMoving() const { return tickId_ != 0; }
    // Frames drawn so far, and the time value of the last one.
    int framesDrawn() const { return framesDrawn_; }
    double drawnTime() const { return drawnTime_; }

    // Seconds since 1 January 2001 UTC, now.
    static double referenceTime();

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void updateMotion();
    void drawTheme(GtkSnapshot* snapshot, AmbientTheme theme, int width, int height, double time, ColorScheme scheme);
    GdkTexture* fieldTexture(AmbientTheme theme, int width, int height, double time, ColorScheme scheme);

    AmbientTheme theme_;
    bool isPrivate_;
    std::optional<AmbientTheme> previousTheme_;
    AnimatedValue<1> fade_{{1.0}};
    Animator animator_;
    sigc::connection policyConnection_;
    void stopMeasuring();

    guint tickId_ = 0;
    gint64 lastFrame_ = 0;
    // The frame clock whose paints are timed while moving, when the current
    // redraw began (0 when none is under way) and the interval that follows.
    GdkFrameClock* measuredClock_ = nullptr;
    gulong afterPaintId_ = 0;
    gint64 drawStarted_ = 0;
    double interval_ = kMinimumInterval;
    int framesDrawn_ = 0;
    double drawnTime_ = 0;

    // The still field of the last look and size, kept while nothing moves.
    using FieldKey = std::tuple<AmbientTheme, ColorScheme, bool, int, int>;
    std::optional<FieldKey> stillKey_;
    GdkTexture* stillField_ = nullptr;
};

}  // namespace quarn
