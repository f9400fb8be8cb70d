/*
 * Paints a decorative backdrop in layers, base, glow field and stars, and decides when it may
 * move. Mapping, a policy change and a theme change all lead to updateMotion(), which alone adds
 * the tick callback; a non-zero tickId_ is the shared sign for snapshot_vfunc() to use the live
 * time instead of 0. Ticks only ask for redraws, and an after-paint handler times them and
 * stretches the interval, so a slow renderer gets fewer frames. A theme change keeps the old theme
 * until the fade settles, and the two are drawn over each other meanwhile.
 */
#include "design/components/AmbientBackground.hpp"

#include "design/AnimationTransaction.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruRoot.hpp"

#include <glib.h>

#include <algorithm>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace quarn {

namespace {

// 1 January 2001 00:00 UTC in seconds since 1970.
constexpr double kReferenceEpoch = 978307200;

// Copies the surface's pixels into a new texture, so the caller may destroy the surface
// afterwards. The caller owns the returned reference.
GdkTexture* textureOf(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows may be padded, so the size is stride × height, not width × 4 × height.
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * height);
    // Cairo's ARGB32 is premultiplied in native byte order: GDK's default format.
    GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, stride);
    g_bytes_unref(bytes);
    return texture;
}

}  // namespace

AmbientBackground::AmbientBackground(AmbientTheme theme, bool isPrivate)
    : Glib::ObjectBase("QuarnAmbientBackground"), theme_(theme), isPrivate_(isPrivate), animator_(*this) {
    add_css_class("quarn-ambient-background");
    set_can_target(false);
    set_can_focus(false);
    set_focusable(false);
    set_hexpand(true);
    set_vexpand(true);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);

    signal_map().connect([this] {
        // The window's policy decides whether the picture moves; follow it live.
        policyConnection_.disconnect();
        if (VeruRoot* root = VeruRoot::of(*this))
            policyConnection_ = root->policy().observe([this](const MotionPolicy&) { updateMotion(); });
        updateMotion();
    });
    signal_unmap().connect([this] {
        // No longer mapped, so updateMotion() drops the tick callback and the clock handler.
        policyConnection_.disconnect();
        updateMotion();
    });
}

AmbientBackground::~AmbientBackground() {
    policyConnection_.disconnect();
    // The frame clock is a separate object with this pointer as handler data, so its handler must
    // go before this object does.
    stopMeasuring();
    if (tickId_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tickId_);
    if (stillField_) g_object_unref(stillField_);
}

double AmbientBackground::referenceTime() { return static_cast<double>(g_get_real_time()) / 1e6 - kReferenceEpoch; }

void AmbientBackground::setTheme(AmbientTheme theme) {
    if (theme == theme_) return;
    const MotionAnimation animation = AnimationTransaction::currentAnimation();
    // A change during a running fade starts over from the theme that was coming in; the earlier
    // one is dropped.
    previousTheme_ = theme_;
    theme_ = theme;
    // Back to 0 first, as a finished fade leaves the value at 1 and there would be nothing to
    // animate.
    fade_.jumpTo({0.0});
    animator_.animate(
        fade_, {1.0}, animation, [this](const auto&) { queue_draw(); },
        [this] {
            previousTheme_.reset();
            queue_draw();
        });
    if (animation.isNone()) previousTheme_.reset();
    updateMotion();
    queue_draw();
}

void AmbientBackground::setPrivate(bool isPrivate) {
    if (isPrivate == isPrivate_) return;
    isPrivate_ = isPrivate;
    queue_draw();
}

void AmbientBackground::updateMotion() {
    const bool move = get_mapped() && isAnimated(theme_) && VeruEnvironment::policy(*this).allowsDecorativeMotion();
    // Nothing to change, so repeated calls neither add a second callback nor reset the interval.
    if (move == (tickId_ != 0)) return;
    if (!move) {
        stopMeasuring();
        gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tickId_);
        tickId_ = 0;
        queue_draw();  // the still picture, at T = 0
        return;
    }
    // 0 lets the first tick draw at once.
    lastFrame_ = 0;
    interval_ = kMinimumInterval;
    tickId_ = gtk_widget_add_tick_callback(
        GTK_WIDGET(gobj()),
        [](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
            auto* self = static_cast<AmbientBackground*>(data);
            const gint64 now = gdk_frame_clock_get_frame_time(clock);
            // Frame time is in microseconds: at 0.05 s the limit is 50000, so with ticks 10 ms
            // apart each fifth one redraws.
            if (self->lastFrame_ == 0 || now - self->lastFrame_ >= static_cast<gint64>(self->interval_ * 1e6)) {
                self->lastFrame_ = now;
                self->drawStarted_ = g_get_monotonic_time();
                self->queue_draw();
            }
            return G_SOURCE_CONTINUE;
        },
        this, nullptr);
    // The redraw's cost is known once the window has painted: layout, snapshot
    // and rendering of the whole window.
    measuredClock_ = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    if (measuredClock_) {
        // Holds its own reference, so that stopMeasuring() can disconnect from this clock even
        // when the widget has since lost it.
        g_object_ref(measuredClock_);
        afterPaintId_ = g_signal_connect(measuredClock_, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                             auto* self = static_cast<AmbientBackground*>(data);
                                             // A paint that no tick here asked for is not
                                             // measured.
                                             if (!self->drawStarted_) return;
                                             const double cost =
                                                 static_cast<double>(g_get_monotonic_time() - self->drawStarted_) / 1e6;
                                             self->drawStarted_ = 0;
                                             // A cost of 0.03 s gives 0.03 / 0.2 = 0.15 s between
                                             // redraws; up to 0.01 s the minimum of 0.05 s holds.
                                             self->interval_ = std::max(kMinimumInterval, cost / kDrawingShare);
                                         }),
                                         this);
    }
    queue_draw();
}

void AmbientBackground::stopMeasuring() {
    if (measuredClock_) {
        g_signal_handler_disconnect(measuredClock_, afterPaintId_);
        g_object_unref(measuredClock_);
    }
    measuredClock_ = nullptr;
    afterPaintId_ = 0;
    drawStarted_ = 0;
}

void AmbientBackground::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                      int& naturalBaseline) const {
    // Asks for no space of its own, so it does not enlarge its parent; expanding gives it the
    // rest.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

// Returns a reference that the caller must drop, whether the texture is cached or new. Only the
// picture at time 0 is cached, since a moving one changes from frame to frame.
GdkTexture* AmbientBackground::fieldTexture(AmbientTheme theme, int width, int height, double time,
                                            ColorScheme scheme) {
    const AmbientPainter::Look look{theme, scheme, isPrivate_};
    const FieldKey key{theme, scheme, isPrivate_, width, height};
    const bool still = time == 0;
    if (still && stillKey_ == key && stillField_) return GDK_TEXTURE(g_object_ref(stillField_));
    cairo_surface_t* surface = AmbientPainter::renderField(width, height, time, look);
    GdkTexture* texture = textureOf(surface);
    cairo_surface_destroy(surface);
    if (still) {
        if (stillField_) g_object_unref(stillField_);
        // One reference stays with the cache, the other goes to the caller.
        stillField_ = GDK_TEXTURE(g_object_ref(texture));
        stillKey_ = key;
    }
    return texture;
}

void AmbientBackground::drawTheme(GtkSnapshot* s, AmbientTheme theme, int width, int height, double time,
                                  ColorScheme scheme) {
    const AmbientPainter::Look look{theme, scheme, isPrivate_};
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    cairo_t* base = gtk_snapshot_append_cairo(s, &bounds);
    AmbientPainter::paintBase(base, width, height, look);
    cairo_destroy(base);
    if (theme == AmbientTheme::minimal) return;
    // Only a moving theme uses the live time; a still one is the picture at T = 0.
    const double t = isAnimated(theme) ? time : 0;
    GdkTexture* field = fieldTexture(theme, width, height, t, scheme);
    gtk_snapshot_append_texture(s, field, &bounds);
    g_object_unref(field);
    if (theme == AmbientTheme::cosmos) {
        cairo_t* sky = gtk_snapshot_append_cairo(s, &bounds);
        AmbientPainter::paintStars(sky, width, height, t);
        cairo_destroy(sky);
    }
}

void AmbientBackground::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int width = get_width();
    const int height = get_height();
    if (width <= 0 || height <= 0) return;
    GtkSnapshot* s = snapshot->gobj();
    const ColorScheme scheme = VeruAppearance::schemeOf(*this);
    const double time = tickId_ ? referenceTime() : 0;
    const double fade = previousTheme_ ? fade_.valueAt(Animator::now())[0] : 1;
    if (previousTheme_ && fade < 1) {
        drawTheme(s, *previousTheme_, width, height, time, scheme);
        // The old theme stays at full strength beneath and only the new one is faded; fading both
        // would thin the picture midway.
        gtk_snapshot_push_opacity(s, std::clamp(fade, 0.0, 1.0));
        drawTheme(s, theme_, width, height, time, scheme);
        gtk_snapshot_pop(s);
    } else {
        drawTheme(s, theme_, width, height, time, scheme);
    }
    // A cross-fade counts as one frame, and an empty size as none.
    ++framesDrawn_;
    drawnTime_ = time;
}

}  // namespace quarn
