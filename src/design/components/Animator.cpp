/*
 * Steps a widget's tracks on its frame clock and holds a tick callback only while there are
 * tracks. run() replaces a value's track, steps the list immediately and leaves the rest to later
 * ticks, while finishAll() forces every track to its end. Callbacks may change the track list, so
 * both loops work from copies and not from the live list.
 */
#include "design/components/Animator.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace quarn {

Animator::Animator(Gtk::Widget& widget) : widget_(widget.gobj()) {
    unmapHandler_ = g_signal_connect_swapped(widget_, "unmap", G_CALLBACK(+[](Animator* self) { self->finishAll(); }), this);
}

Animator::~Animator() {
    *alive_ = false;
    stopTicking();
    if (g_signal_handler_is_connected(widget_, unmapHandler_)) g_signal_handler_disconnect(widget_, unmapHandler_);
}

double Animator::now() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

void Animator::run(const void* key, std::function<bool(double, bool)> step, std::function<void()> onSettled) {
    // Replaced, not settled: the old motion's onSettled does not run.
    std::erase_if(tracks_, [key](const Track& t) { return t.key == key; });
    tracks_.push_back({key, ++nextId_, std::move(step), std::move(onSettled)});
    if (!gtk_widget_get_mapped(widget_)) {
        finishAll();
        return;
    }
    // A motion that rests already (no animation) finishes at once, without a frame.
    tick(now());
    if (!tracks_.empty()) ensureTicking();
}

void Animator::cancel(const void* value) {
    std::erase_if(tracks_, [value](const Track& t) { return t.key == value; });
    if (tracks_.empty()) stopTicking();
}

void Animator::finishAll() {
    // Shares the flag that the destructor clears; this copy can still be read when a callback has
    // destroyed the animator.
    auto alive = alive_;
    // Emptied before any callback, so a motion started from one goes into a fresh list.
    auto tracks = std::move(tracks_);
    tracks_.clear();
    stopTicking();
    for (auto& track : tracks) {
        track.step(now(), true);
        if (track.onSettled) track.onSettled();
        if (!*alive) return;
    }
}

void Animator::tick(double t) {
    auto alive = alive_;
    // Steps may start, retarget or cancel tracks, or destroy this animator's owner.
    std::vector<unsigned long long> ids;
    for (const auto& track : tracks_) ids.push_back(track.id);
    auto find = [this](unsigned long long id) {
        return std::find_if(tracks_.begin(), tracks_.end(), [id](const Track& tr) { return tr.id == id; });
    };
    for (unsigned long long id : ids) {
        auto it = find(id);
        if (it == tracks_.end()) continue;
        auto step = it->step;  // a copy: the step may replace its own track
        if (step(t, false)) continue;
        if (!*alive) return;
        it = find(id);
        // Cancelled or replaced by its own step: a replacement has a new id, so the old onSettled
        // is skipped.
        if (it == tracks_.end()) continue;
        auto settled = std::move(it->onSettled);
        // Erased before the callback runs, as that may start the same value again.
        tracks_.erase(it);
        if (settled) settled();
        if (!*alive) return;
    }
    if (tracks_.empty()) stopTicking();
}

void Animator::ensureTicking() {
    if (tickId_) return;
    tickId_ = gtk_widget_add_tick_callback(
        widget_,
        [](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
            auto* self = static_cast<Animator*>(data);
            // Frame time and now() share the monotonic clock, so start times and ticks compare
            // directly.
            self->tick(static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / 1e6);
            return G_SOURCE_CONTINUE;  // stopTicking removes the callback
        },
        this, nullptr);
}

void Animator::stopTicking() {
    if (!tickId_) return;
    gtk_widget_remove_tick_callback(widget_, tickId_);
    tickId_ = 0;
}

}  // namespace quarn
