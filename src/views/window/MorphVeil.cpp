/*
 * Draws a cover that grows from a point of the window, shows a spinner and a title, fades out and
 * then reports that it has finished. The order is on_map(), the first frame tick, play(), a wait,
 * fade(), a second wait and Run::finish(). Two animated values, expanded_ and faded_, drive the
 * drawing, while the delays drive the timeline. The Run object is shared with the pending
 * callbacks, so the end is still reported if the widget is destroyed early.
 */
#include "views/window/MorphVeil.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruWidgets.hpp"

#include <algorithm>

namespace quarn {

namespace {

constexpr int kSpinnerSize = 22;
constexpr int kStackSpacing = 10;
constexpr int kTitlePadding = 40;

}  // namespace

// Reports the end at most once. The callback is moved to a local and the member cleared before the
// call, so a nested finish() does nothing and the callable stays alive while it runs. The explicit
// nullptr matters because a moved-from std::function has no guaranteed value.
void MorphVeil::Run::finish() {
    if (!onFinished) return;
    auto finished = std::move(onFinished);
    onFinished = nullptr;
    finished();
}

MorphVeil::MorphVeil(TabMorph morph, std::string title, Scheduler& scheduler, std::function<void()> onFinished)
    : Glib::ObjectBase("QuarnMorphVeil"),
      morph_(morph),
      scheduler_(scheduler),
      run_(std::make_shared<Run>(Run{std::move(onFinished), this})),
      delay_(scheduler, CancellableDelay::OnCancel::runsAtOnce),
      animator_(*this) {
    VeruWidgets::unparentChildrenOnDestroy(*this);
    set_name("morph-veil");
    // Decoration only: clicks reach the page, screen readers skip it.
    set_can_target(false);
    set_can_focus(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);

    stack_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kStackSpacing);
    stack_->set_halign(Gtk::Align::CENTER);
    stack_->set_valign(Gtk::Align::CENTER);
    spinner_ = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::ring, 2.0);
    spinner_->set_size_request(kSpinnerSize, kSpinnerSize);
    spinner_->set_halign(Gtk::Align::CENTER);
    stack_->append(*spinner_);
    title_ = &VeruText::label(title, {.size = VeruText::calloutSize}, VeruText::Style::secondary);
    title_->set_halign(Gtk::Align::CENTER);
    title_->set_single_line_mode(true);
    title_->set_ellipsize(Pango::EllipsizeMode::END);
    title_->set_margin_start(kTitlePadding);
    title_->set_margin_end(kTitlePadding);
    // A hidden label also takes its spacing out of the stack, so without a title the spinner sits
    // exactly in the centre.
    title_->set_visible(!title.empty());
    stack_->append(*title_);
    stack_->set_parent(*this);
}

MorphVeil::~MorphVeil() {
    // Gone before the end: the rest of the timeline happens at once, on the
    // next turn of the main loop, without this widget.
    run_->veil = nullptr;
    if (delay_.isWaiting())
        delay_.cancel();
    else
        scheduler_.post([run = run_] { run->finish(); });
}

void MorphVeil::setTitle(const std::string& title) {
    title_->set_text(title);
    title_->set_visible(!title.empty());
}

void MorphVeil::on_map() {
    Gtk::Widget::on_map();
    // The timeline starts with the first frame the veil is part of, so a busy
    // machine that draws late still shows the growth instead of its end.
    if (startTick_ || delay_.isWaiting() || expanded_.target()[0] != 0 || !run_->onFinished) return;
    reduceMotion_ = VeruEnvironment::policy(*this).reduceMotion;
    startTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // Returning false removes the tick callback, so its id is cleared here and does not linger
        // as a stale one.
        startTick_ = 0;
        play();
        return false;
    });
}

void MorphVeil::play() {
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    reduceMotion_ = policy.reduceMotion;
    animator_.animate(expanded_, {1.0}, policy.resolve(MotionToken::expressive), [this](const auto&) { queue_draw(); });
    queue_draw();
    // The callback holds the run and not `this`, because it may fire when the veil is gone;
    // run->veil tells which case it is.
    delay_.start(reduceMotion_ ? kGrownForReducedMotion : kGrownFor, [run = run_] {
        if (run->veil)
            run->veil->fade();
        else
            run->finish();
    });
}

// The end is reported when kFadeFor has passed, not when the animation says it is done, so the two
// lengths have to fit each other.
void MorphVeil::fade() {
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    animator_.animate(faded_, {1.0}, policy.resolve(MotionToken::standard), [this](const auto&) { queue_draw(); });
    queue_draw();
    delay_.start(kFadeFor, [run = run_] { run->finish(); });
}

double MorphVeil::expandedProgress() const { return expanded_.valueAt(Animator::now())[0]; }
double MorphVeil::fadedProgress() const { return faded_.valueAt(Animator::now())[0]; }

double MorphVeil::drawnScale() const {
    const double start = reduceMotion_ ? 1.0 : kStartScale;
    // Progress may go up to 1.5 so that a motion that overshoots shows it. If the start scale were
    // 0.9, a progress of 1.1 would give 0.9 + 0.1 * 1.1 = 1.01. With reduced motion the start is
    // 1.0 and the scale stays at 1.
    return start + (1.0 - start) * std::clamp(expandedProgress(), 0.0, 1.5);
}

// Turns the window's unit point into one of the veil. In a window of 1000 by 800, the origin (0.5,
// 0.1) is the pixel (500, 80). For a veil of 800 by 700 placed at (200, 100) that is (300, -20),
// or about (0.375, -0.03), which is clamped to (0.375, 0). If the conversion is not possible, the
// window's unit point is used as it is.
Point MorphVeil::anchor() const {
    // The origin is a unit point of the window; the veil covers only the content area.
    auto* self = const_cast<GtkWidget*>(GTK_WIDGET(gobj()));
    GtkWidget* window = GTK_WIDGET(gtk_widget_get_root(self));
    const double width = get_width(), height = get_height();
    Point unit = morph_.origin;
    if (window && width > 0 && height > 0) {
        const graphene_point_t inWindow = GRAPHENE_POINT_INIT(
            static_cast<float>(morph_.origin.x * gtk_widget_get_width(window)),
            static_cast<float>(morph_.origin.y * gtk_widget_get_height(window)));
        graphene_point_t inVeil;
        if (gtk_widget_compute_point(window, self, &inWindow, &inVeil)) unit = {inVeil.x / width, inVeil.y / height};
    }
    // A press beyond the area counts from its nearest edge or corner.
    return {std::clamp(unit.x, 0.0, 1.0), std::clamp(unit.y, 0.0, 1.0)};
}

void MorphVeil::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                              int& naturalBaseline) const {
    // It covers whatever area it is given and asks for none.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void MorphVeil::size_allocate_vfunc(int width, int height, int baseline) {
    int minimum = 0, natural = 0, b1 = -1, b2 = -1;
    stack_->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, b1, b2);
    int minWidth = 0, natWidth = 0;
    stack_->measure(Gtk::Orientation::HORIZONTAL, -1, minWidth, natWidth, b1, b2);
    // The stack gets its natural width, cut to the veil's but not below its own minimum, which GTK
    // demands. In a veil 800 wide, a stack of natural width 300 is placed at x = 250.
    const int stackWidth = std::max(minWidth, std::min(natWidth, width));
    stack_->size_allocate(Gtk::Allocation((width - stackWidth) / 2, (height - natural) / 2, stackWidth, natural),
                          baseline);
}

void MorphVeil::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
    if (width <= 0 || height <= 0) return;
    // Clamped to 1 here, unlike in drawnScale(): an overshoot would make the radius and the rim
    // width negative.
    const double grown = std::clamp(expandedProgress(), 0.0, 1.0);
    const double opacity = 1.0 - std::clamp(fadedProgress(), 0.0, 1.0);
    if (opacity <= 0) return;
    const ColorScheme scheme = VeruAppearance::schemeOf(*this);
    const float radius = static_cast<float>(kStartRadius * (1.0 - grown));
    const float rim = static_cast<float>(kRimWidth * (1.0 - grown));
    const auto scale = static_cast<float>(drawnScale());
    // Recorded once, by the first frame that really draws; frames without size or opacity have
    // returned above.
    if (!firstDrawnScale_) firstDrawnScale_ = scale;
    const Point at = anchor();

    gtk_snapshot_save(s);
    // One opacity group around everything makes the background, the content and the rim fade as a
    // single picture.
    if (opacity < 1) gtk_snapshot_push_opacity(s, opacity);
    graphene_point_t pivot = GRAPHENE_POINT_INIT(static_cast<float>(at.x) * width, static_cast<float>(at.y) * height);
    graphene_point_t back = GRAPHENE_POINT_INIT(-pivot.x, -pivot.y);
    // Moving to the pivot, scaling and moving back keeps the anchor fixed while the rest grows
    // around it. With a pivot at 100 and a scale of 0.9, the point 100 stays and the point 0 lands
    // at 10.
    gtk_snapshot_translate(s, &pivot);
    gtk_snapshot_scale(s, scale, scale);
    gtk_snapshot_translate(s, &back);

    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, width, height);
    VeruDrawing::fill(s, area, radius, Veru::background.resolve(scheme));
    // The spinner and title appear in step with the growth, and are skipped entirely while it is
    // at zero.
    if (grown > 0) {
        gtk_snapshot_push_opacity(s, grown);
        snapshot_child(*stack_, snapshot);
        gtk_snapshot_pop(s);
    }
    if (rim > 0.01f) VeruDrawing::strokeInside(s, area, radius, rim, Veru::horizontalGradient(), 1.0);

    // Must repeat the condition of the push above, and come before the restore, so that the
    // snapshot's stack stays balanced.
    if (opacity < 1) gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

}  // namespace quarn
