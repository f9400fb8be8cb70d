/*
 * Draws progress as a bar, a ring or a spinner, using cairo inside the widget's snapshot. A known
 * value passes through setProgress into an animated number, and drawing reads that number rather
 * than the target. Motion without a value takes its position from the wall clock, and a frame tick
 * merely asks for redraws. updateTicking alone starts and stops that tick in answer to mapping,
 * style, progress, spinning and the motion policy, so a change to one of these must be followed by
 * a call to it.
 */
#include "design/components/VeruProgressIndicator.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruRoot.hpp"

#include <chrono>
#include <cmath>
#include <numbers>

namespace quarn {

namespace {

void setGradientSource(cairo_t* cr, const LinearGradient& gradient, double x0, double y0, double x1, double y1,
                       double opacity) {
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    for (size_t i = 0; i < gradient.colors.size(); ++i) {
        const Rgba& c = gradient.colors[i];
        cairo_pattern_add_color_stop_rgba(pattern, gradient.stopOffset(i), c.red, c.green, c.blue, c.alpha * opacity);
    }
    cairo_set_source(cr, pattern);
    // The context took its own reference in cairo_set_source, so the local one can go.
    cairo_pattern_destroy(pattern);
}

}  // namespace

VeruProgressIndicator::VeruProgressIndicator(std::optional<double> progress, Style style, double thickness,
                                             std::string label)
    : Glib::ObjectBase("QuarnVeruProgressIndicator"),
      progress_(progress),
      style_(style),
      thickness_(thickness),
      label_(std::move(label)),
      animator_(*this) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PROGRESS_BAR, nullptr);
    // A value known at construction is shown at once, without growing in from zero.
    shown_.jumpTo({progress.value_or(0)});
    signal_map().connect([this] {
        // The window's policy decides whether the segment may slide; follow it live.
        policyConnection_.disconnect();
        if (VeruRoot* root = VeruRoot::of(*this)) {
            policyConnection_ = root->policy().observe([this](const MotionPolicy&) {
                updateTicking();
                queue_draw();
            });
        }
        updateTicking();
    });
    signal_unmap().connect([this] {
        policyConnection_.disconnect();
        // The widget no longer counts as mapped here, so this call removes the tick.
        updateTicking();
    });
    updateAccessibility();
}

VeruProgressIndicator::~VeruProgressIndicator() {
    policyConnection_.disconnect();
    // The tick callback holds a bare pointer to this object and must not outlive it.
    if (tickId_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tickId_);
}

void VeruProgressIndicator::setProgress(std::optional<double> progress) {
    if (progress == progress_) return;
    const bool wasKnown = progress_.has_value();
    // When the value becomes unknown, shown_ keeps its last number. Drawing tests progress_ first
    // and does not read it, and the next known value starts again from zero.
    progress_ = progress;
    if (progress) {
        if (!wasKnown) shown_.jumpTo({0.0});  // the filled part grows in from nothing
        animator_.animate(shown_, {*progress}, VeruEnvironment::animation(*this, MotionToken::standard),
                          [this](const auto&) { queue_draw(); });
    }
    updateAccessibility();
    updateTicking();
    queue_draw();
}

// The natural size and the condition for ticking both depend on the style, hence the resize and
// the new look at the tick.
void VeruProgressIndicator::setStyle(Style style) {
    style_ = style;
    updateAccessibility();
    updateTicking();
    queue_resize();
}

void VeruProgressIndicator::setThickness(double thickness) {
    thickness_ = thickness;
    queue_resize();
}

void VeruProgressIndicator::setLabel(const std::string& label) {
    label_ = label;
    updateAccessibility();
}

void VeruProgressIndicator::setSpinning(bool spinning) {
    if (spinning == spinning_) return;
    spinning_ = spinning;
    updateAccessibility();
    updateTicking();
    queue_draw();
}

double VeruProgressIndicator::drawnProgress() const { return shown_.valueAt(Animator::now())[0]; }

void VeruProgressIndicator::updateAccessibility() {
    const std::string label = accessibleLabel();
    const std::string value = accessibleValue();
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, value.c_str(), -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_BUSY,
                                style_ == Style::spinner && spinning_, -1);
    // std::clamp would let a NaN through, so only finite values are reported as numbers; 1.2 is
    // reported as 1.
    if (progress_ && std::isfinite(*progress_)) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, 0.0,
                                       GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, 1.0, GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                       std::clamp(*progress_, 0.0, 1.0), -1);
    }
}

// Brings the tick callback in line with what the widget now needs. tickId_ is both the handle and
// the flag, zero meaning that nothing ticks, so calling this repeatedly is harmless.
void VeruProgressIndicator::updateTicking() {
    const MotionPolicy& policy = VeruEnvironment::policy(*this);
    // Two cases tick: a bar without a value and a spinner at work, each only while mapped and
    // allowed by the policy. A ring has no clock-driven motion, and a known value is redrawn by
    // the animator instead.
    const bool slide = get_mapped() && ((!progress_ && style_ == Style::line && VeruProgress::slides(policy)) ||
                                        (style_ == Style::spinner && spinning_ && VeruProgress::spins(policy)));
    if (slide == (tickId_ != 0)) return;
    if (!slide) {
        gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tickId_);
        tickId_ = 0;
        return;
    }
    tickId_ = gtk_widget_add_tick_callback(
        GTK_WIDGET(gobj()),
        [](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
            auto* self = static_cast<VeruProgressIndicator*>(data);
            const gint64 now = gdk_frame_clock_get_frame_time(clock);
            // Frame times are in microseconds, so the gap is 33,333: on a 60 Hz screen, with
            // frames about 16,667 apart, roughly every second frame redraws.
            if (now - self->lastFrame_ >= 1'000'000 / 30) {  // at most 30 redraws a second
                self->lastFrame_ = now;
                self->queue_draw();
            }
            // The callback stays installed even on skipped frames; it ends through updateTicking
            // or the destructor.
            return G_SOURCE_CONTINUE;
        },
        this, nullptr);
}

void VeruProgressIndicator::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                          int& minimumBaseline, int& naturalBaseline) const {
    // -1 tells GTK that there is no baseline to align with.
    minimumBaseline = naturalBaseline = -1;
    // Rounded up so that a fractional line fits: 2.5 asks for 3.
    const int t = static_cast<int>(std::ceil(thickness_));
    if (style_ == Style::line) {
        // A bar asks only for its height and takes whatever width its parent gives.
        minimum = orientation == Gtk::Orientation::VERTICAL ? t : 0;
        natural = orientation == Gtk::Orientation::VERTICAL ? t : 0;
    } else if (style_ == Style::spinner) {
        minimum = 2 * t;
        // A thickness of 3 gives a minimum of 6 and a natural size of 16; a thickness of 10 gives
        // 20 for both.
        natural = std::max(minimum, 16);
    } else {
        minimum = natural = 2 * t;  // the ring fills the frame its caller gives
    }
}

void VeruProgressIndicator::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    if (w <= 0 || h <= 0) return;
    switch (style_) {
        case Style::line: drawLine(snapshot->gobj(), w, h); break;
        case Style::ring: drawRing(snapshot->gobj(), w, h); break;
        case Style::spinner: drawSpinner(snapshot->gobj(), w, h); break;
    }
}

void VeruProgressIndicator::drawLine(GtkSnapshot* s, float w, float h) {
    // A widget lower than the thickness gets a thinner bar, not one that is cut off.
    const float t = static_cast<float>(std::min<double>(thickness_, h));
    const float y = (h - t) / 2;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, y, w, t);
    gtk_snapshot_push_clip(s, &bounds);  // nothing of the bar is drawn outside it
    cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    // Takes x from the leading edge and mirrors it for right-to-left text: in a width of 200, a
    // part of 50 at 0 starts at 150. The gradient spans the full bar in both cases, so a part
    // shows the colours of the place it covers.
    auto capsule = [&](double x, double width, double opacity) {
        const double left = rtl ? w - x - width : x;
        VeruDrawing::roundedPath(cr, left, y, width, t, t / 2.0);
        setGradientSource(cr, Veru::horizontalGradient(), 0, 0, w, 0, opacity);
        cairo_fill(cr);
    };
    if (progress_) {
        const double fill = VeruProgress::lineFillWidth(drawnProgress(), thickness_, w);
        // Snapshot nodes paint in the order they were appended. This context is closed and another
        // opened after the shadow, so that the fill lies above its glow.
        cairo_destroy(cr);
        // The glow of the filled part, then the part itself.
        const graphene_rect_t part = GRAPHENE_RECT_INIT(rtl ? static_cast<float>(w - fill) : 0, y, static_cast<float>(fill), t);
        VeruDrawing::outsetShadow(s, part, t / 2, Veru::cyan.opacity(0.5), 0, 0, 3);
        cr = gtk_snapshot_append_cairo(s, &bounds);
        capsule(0, fill, 1);
    } else if (VeruProgress::slides(VeruEnvironment::policy(*this))) {
        // No start time is kept: the place follows from the clock and the width, so skipped frames
        // do not slow the motion.
        const double seconds = VeruProgress::secondsSinceReferenceDate(std::chrono::system_clock::now());
        const auto segment = VeruProgress::indeterminateSegment(seconds, w);
        capsule(segment.x, segment.width, 1);
    } else {
        capsule(0, w, VeruProgress::stillOpacity);
    }
    cairo_destroy(cr);
    gtk_snapshot_pop(s);
}

// A drawing over the whole widget with the circle a ring or spinner strokes: the
// line drawn inside the widget's square, centred.
VeruProgressIndicator::Circle VeruProgressIndicator::beginCircle(GtkSnapshot* s, float w, float h) const {
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, w, h);
    cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
    cairo_set_line_width(cr, thickness_);
    // Half the thickness is taken off because a stroke lies on both sides of its path: 40 by 30
    // with a line of 4 gives a radius of 13, and the stroke reaches 15. A line thicker than the
    // square gives 0, not a negative radius. The caller must destroy the returned context.
    return {cr, w / 2.0, h / 2.0, std::max(0.0, std::min(w, h) / 2.0 - thickness_ / 2.0)};
}

void VeruProgressIndicator::drawRing(GtkSnapshot* s, float w, float h) {
    const auto [cr, cx, cy, radius] = beginCircle(s, w, h);
    constexpr double pi = std::numbers::pi;
    const Rgba track = Veru::hairline.resolve(VeruAppearance::schemeOf(*this));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_source_rgba(cr, track.red, track.green, track.blue, track.alpha);
    cairo_arc(cr, cx, cy, radius, 0, 2 * pi);
    cairo_stroke(cr);

    // Cairo measures angles from the right and, on screen, grows them clockwise, so a trim of 0.25
    // runs from the top to the right-hand side. Without a value the animated number may be an old
    // one and is left out.
    const double trim = progress_ ? VeruProgress::ringTrim(drawnProgress()) : VeruProgress::ringTrim(std::nullopt);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The gradient crosses the square around the circle from corner to corner, so its colours stay
    // in place while the arc grows.
    setGradientSource(cr, Veru::diagonalGradient(), cx - radius, cy - radius, cx + radius, cy + radius, 1);
    // From the top, clockwise.
    cairo_arc(cr, cx, cy, radius, -pi / 2, -pi / 2 + 2 * pi * trim);
    cairo_stroke(cr);
    cairo_destroy(cr);
}

void VeruProgressIndicator::drawSpinner(GtkSnapshot* s, float w, float h) {
    if (!spinning_) return;
    const auto [cr, cx, cy, radius] = beginCircle(s, w, h);
    constexpr double pi = std::numbers::pi;
    // The text colour, as the theme's own spinner draws.
    GdkRGBA fg;
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(gobj())), &fg);
    const Gdk::RGBA color(&fg, true);
    // A full circle at a fifth of the text colour's alpha lies under the moving arc as its track.
    cairo_set_source_rgba(cr, color.get_red(), color.get_green(), color.get_blue(), color.get_alpha() * 0.2);
    cairo_arc(cr, cx, cy, radius, 0, 2 * pi);
    cairo_stroke(cr);
    // The turn is a fraction of a full circle and is read from the clock only while the tick runs;
    // otherwise the arc rests with its start at the top. A turn of 0.25 puts the start at the
    // right.
    const double turn = isSliding() ? VeruProgress::spinnerTurn(VeruProgress::secondsSinceReferenceDate(
                                          std::chrono::system_clock::now()))
                                    : 0;
    const double start = -pi / 2 + 2 * pi * turn;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgba(cr, color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
    cairo_arc(cr, cx, cy, radius, start, start + 2 * pi * VeruProgress::spinnerArc);
    cairo_stroke(cr);
    cairo_destroy(cr);
}

}  // namespace quarn
