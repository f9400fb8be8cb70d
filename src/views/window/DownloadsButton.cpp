/*
 * Puts a progress ring over an icon button and ties a lazily built popover to the window's
 * downloadsVisible flag. A click changes just that flag; the flag's signal then opens or closes
 * the popover, and a popover that closes itself writes the flag back. The constructor wires the
 * signals and makes the first pass by hand. After that, changes to the download list or an item's
 * state go through refresh, while progress ticks redraw the ring alone. A download start animates
 * a scale that snapshot_vfunc applies at draw time.
 */
#include "views/window/DownloadsButton.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruIconButton.hpp"
#include "tabs/DownloadManager.hpp"
#include "views/window/DownloadsList.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/DownloadsListContent.hpp"
#include "windows/presenters/ToolbarItems.hpp"

#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>

#include <cmath>
#include <numbers>

namespace quarn {

namespace {

constexpr int kRingFrame = 22;
constexpr double kRingWidth = 2;
constexpr double kRingMiterLimit = 10;

// The first spring carries the scale up to kPulseScale, the second brings it back to 1 once
// kPulseHold has passed.
constexpr MotionAnimation kPulseUp = MotionAnimation::spring(0.25, 1.0);
constexpr MotionAnimation kPulseDown = MotionAnimation::spring(0.3, 1.0);
constexpr Scheduler::Duration kPulseHold{250};

constexpr const char* kStyle = R"(
popover.quarn-downloads-popover > contents { padding: 0; }
)";

}  // namespace

// Glib::ObjectBase is a virtual base, so this class has to initialise it itself. The name gives
// the widget its own GType, which GTK needs to reach the overridden snapshot_vfunc.
DownloadsButton::DownloadsButton(BrowserWindowState& state, DownloadManager& downloads, Scheduler& scheduler)
    : Glib::ObjectBase("QuarnDownloadsButton"),
      state_(state),
      downloads_(downloads),
      animator_(*this),
      settle_(scheduler, CancellableDelay::OnCancel::neverRuns) {
    installViewStyle("DownloadsButton", kStyle);
    add_css_class("quarn-downloads-button");
    set_valign(Gtk::Align::CENTER);

    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    // The click flips the flag and leaves the popover alone. The handler on downloadsVisible does
    // the rest, so code that sets the flag elsewhere gets the same result.
    button_ = Gtk::make_managed<VeruIconButton>("arrow.down.circle", tr("Show Downloads"), false, std::nullopt,
                                                ToolbarItems::fixedButtonSize,
                                                [this] { state_.downloadsVisible = !state_.downloadsVisible(); });
    button_->set_name("downloads-button");
    overlay->set_child(*button_);
    ring_ = Gtk::make_managed<Gtk::DrawingArea>();
    ring_->set_content_width(kRingFrame);
    ring_->set_content_height(kRingFrame);
    ring_->set_halign(Gtk::Align::CENTER);
    ring_->set_valign(Gtk::Align::CENTER);
    // The ring lies on top of the button, so it would take the clicks in its area if it could be a
    // pointer target.
    ring_->set_can_target(false);
    ring_->set_draw_func(sigc::mem_fun(*this, &DownloadsButton::drawRing));
    overlay->add_overlay(*ring_);
    append(*overlay);

    // The popover and the window's flag follow each other.
    visibleConnection_ = state_.downloadsVisible.signalChanged().connect([this](bool visible) {
        // Runs before the guard because the button's active look depends on the flag even when the
        // popover itself caused the change.
        refresh();
        if (syncingPopover_) return;
        // popdown() makes the popover emit closed, whose handler would write the flag again from
        // inside this change. While the guard is set, that handler returns at once.
        syncingPopover_ = true;
        if (visible) {
            // list() builds the popover if needed. The rows are read again before popup() so that
            // an already built list does not open with old file states.
            list().refreshRows();
            popover().popup();
        } else if (popover_) {
            popover_->popdown();
        }
        syncingPopover_ = false;
    });
    // A popover left open while its window goes would outlive its surface.
    signal_unmap().connect([this] {
        if (popover_ && popover_->get_visible()) popover_->popdown();
    });

    // sigc::hide drops the signal's argument, since followItems reads the current list from
    // downloads_ itself.
    itemsConnection_ =
        downloads_.items.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &DownloadsButton::followItems)));
    startConnection_ =
        downloads_.startCounter.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &DownloadsButton::startPulse)));
    // The signals report later changes, so downloads that already exist are picked up here. It
    // must follow the creation of button_ and ring_, which refresh uses.
    followItems();
}

// Built when first needed: most windows never open it.
Gtk::Popover& DownloadsButton::popover() {
    // popover_ and list_ are set in the same pass, so a non-null popover_ means that list_ can be
    // used too.
    if (popover_) return *popover_;
    popover_ = Gtk::make_managed<Gtk::Popover>();
    popover_->add_css_class("quarn-downloads-popover");
    popover_->set_position(Gtk::PositionType::BOTTOM);
    popover_->set_autohide(true);
    popover_->set_parent(*this);
    // A window without a profile counts as not private.
    list_ = Gtk::make_managed<DownloadsList>(downloads_, state_.profile && state_.profile->isPrivate);
    popover_->set_child(*list_);

    // Handles a close that began in the popover, such as a click outside it. Clearing the flag
    // runs the visibility handler, which refreshes the button and stops at the guard instead of
    // calling popdown() again.
    popover_->signal_closed().connect([this] {
        if (syncingPopover_) return;
        syncingPopover_ = true;
        state_.downloadsVisible = false;
        syncingPopover_ = false;
    });
    return *popover_;
}

DownloadsList& DownloadsButton::list() {
    popover();
    return *list_;
}

// The handlers point at this widget but sit on signals of the window state, the manager and the
// items, so they are cut before the members go.
DownloadsButton::~DownloadsButton() {
    itemsConnection_.disconnect();
    startConnection_.disconnect();
    visibleConnection_.disconnect();
    for (auto& connection : itemConnections_) connection.disconnect();
}

void DownloadsButton::followItems() {
    // All connections are dropped and made anew, because an item that stays in the list would
    // otherwise be connected twice. Each item has two entries here, so three items give six
    // connections.
    for (auto& connection : itemConnections_) connection.disconnect();
    itemConnections_.clear();
    for (const auto& item : downloads_.items()) {
        itemConnections_.push_back(
            item->state.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &DownloadsButton::refresh))));
        // A progress tick only redraws the ring.
        itemConnections_.push_back(
            item->fraction.signalChanged().connect(sigc::hide(sigc::mem_fun(*ring_, &Gtk::Widget::queue_draw))));
    }
    refresh();
}

void DownloadsButton::refresh() {
    const auto& items = downloads_.items();
    const size_t running = DownloadsListContent::inProgressCount(items);
    button_->setActive(DownloadsListContent::isButtonActive(state_.downloadsVisible(), items));
    ring_->set_visible(running > 0);
    ring_->queue_draw();
    // The value text is sent to the accessibility layer when it differs from the last one. An
    // empty text resets the property, so no blank value is left on the button.
    std::string value = DownloadsListContent::accessibilityValue(running);
    if (value != accessibilityValue_) {
        accessibilityValue_ = std::move(value);
        if (accessibilityValue_.empty())
            gtk_accessible_reset_property(GTK_ACCESSIBLE(button_->gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT);
        else
            gtk_accessible_update_property(GTK_ACCESSIBLE(button_->gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                           accessibilityValue_.c_str(), -1);
    }
}

std::optional<double> DownloadsButton::ringFraction() const { return DownloadsListContent::ringFraction(downloads_); }

bool DownloadsButton::showsRing() const { return ring_->get_visible() && ringFraction().has_value(); }

double DownloadsButton::scale() const { return scale_.valueAt(Animator::now())[0]; }

void DownloadsButton::startPulse() {
    // Returns before the counter moves, so starts under reduced motion are not part of
    // pulseCount().
    if (VeruEnvironment::policy(*this).reduceMotion) return;
    ++pulseCount_;
    pulse_ = true;
    // The callback ignores the animated value, because snapshot_vfunc asks scale() for the current
    // one. The delayed lambda holds its own copy, as this local is gone by the time it runs.
    auto redraw = [this](const AnimatedValue<1>::Vector&) { queue_draw(); };
    animator_.animate(scale_, {kPulseScale}, kPulseUp, redraw);
    settle_.start(kPulseHold, [this, redraw] {
        pulse_ = false;
        animator_.animate(scale_, {1.0}, kPulseDown, redraw);
    });
}

void DownloadsButton::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double scale = this->scale();
    auto* child = get_first_child();
    if (!child) return;
    // Close enough to 1 the child is drawn without a transform, which is the usual case between
    // pulses.
    if (std::abs(scale - 1.0) < 1e-4) {
        snapshot_child(*child, snapshot);
        return;
    }
    // About the centre.
    const float cx = static_cast<float>(get_width()) / 2;
    const float cy = static_cast<float>(get_height()) / 2;
    // Moves the origin to the centre, scales, then moves it back, so the centre stays put. With
    // width 40 and scale 1.25, the left edge lands at -5 and the right edge at 45. The layout size
    // does not change. The save must be paired with the restore below, or the transform would leak
    // into later drawing.
    gtk_snapshot_save(snapshot->gobj());
    graphene_point_t centre = GRAPHENE_POINT_INIT(cx, cy);
    gtk_snapshot_translate(snapshot->gobj(), &centre);
    gtk_snapshot_scale(snapshot->gobj(), static_cast<float>(scale), static_cast<float>(scale));
    graphene_point_t back = GRAPHENE_POINT_INIT(-cx, -cy);
    gtk_snapshot_translate(snapshot->gobj(), &back);
    snapshot_child(*child, snapshot);
    gtk_snapshot_restore(snapshot->gobj());
}

void DownloadsButton::drawRing(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    const auto fraction = ringFraction();
    if (!fraction) return;
    const Rgba color = Veru::accent.resolve(VeruAppearance::schemeOf(*this));
    // The stroke is centred on its path, so half its width is kept free on each side. In a 22 by
    // 22 area the radius is (22 - 2) / 2 = 10, and the outer edge reaches 11, just inside the
    // frame.
    const double radius = (std::min(width, height) - kRingWidth) / 2;
    const double start = -std::numbers::pi / 2;  // the top, growing clockwise
    cr->set_source_rgba(color.red, color.green, color.blue, color.alpha);
    cr->set_line_width(kRingWidth);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->set_line_join(Cairo::Context::LineJoin::MITER);
    cr->set_miter_limit(kRingMiterLimit);
    // A fraction of 0.25 goes from -pi/2 to 0, from the top to three o'clock; 1 closes the circle.
    cr->arc(width / 2.0, height / 2.0, radius, start, start + 2 * std::numbers::pi * *fraction);
    cr->stroke();
}

}  // namespace quarn
