/*
 * Holds one current child plus those still animating out, each with an entry for its transition
 * and progress. setChild() sends the old child towards 0 and the new one towards 1; every
 * animation step queues a redraw, and snapshot_vfunc turns progress into offset, scale and
 * opacity. When an exit ends, removeEntry() drops the entry and unparents the widget. The animator
 * is handed progress values that live inside the entries, so an entry's animation must be
 * cancelled before the entry is freed.
 */
#include "design/components/TransitionSlot.hpp"

#include "design/AnimationTransaction.hpp"

#include "design/components/VeruWidgets.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace quarn {

TransitionSlot::TransitionSlot() : Glib::ObjectBase("QuarnTransitionSlot"), animator_(*this) {
    VeruWidgets::unparentChildrenOnDestroy(*this);
}

TransitionSlot::~TransitionSlot() {
    // Stops the animations while their progress values still exist; clearing the entries first
    // would leave the animator with dangling addresses.
    for (auto& entry : entries_) animator_.cancel(&entry->progress);
    entries_.clear();
    VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
}

TransitionSlot::Entry* TransitionSlot::find(const Gtk::Widget* widget) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [widget](const auto& e) { return e->widget == widget; });
    return it == entries_.end() ? nullptr : it->get();
}

const TransitionSlot::Entry* TransitionSlot::find(const Gtk::Widget* widget) const {
    return const_cast<TransitionSlot*>(this)->find(widget);
}

Gtk::Widget* TransitionSlot::child() const { return current_; }

size_t TransitionSlot::leavingCount() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->leaving; }));
}

bool TransitionSlot::isLeaving(const Gtk::Widget& child) const {
    const Entry* e = find(&child);
    return e && e->leaving;
}

std::optional<VeruTransition::Frame> TransitionSlot::frameOf(const Gtk::Widget& child) const {
    const Entry* e = find(&child);
    if (!e) return std::nullopt;
    return e->transition.frameAt(e->progress.valueAt(Animator::now())[0], get_width(), get_height(),
                                 get_direction() == Gtk::TextDirection::RTL);
}

void TransitionSlot::setChild(Gtk::Widget* child, VeruTransition transition, std::optional<MotionAnimation> animation) {
    // Showing the current child again changes nothing, not even its transition; null on an empty
    // slot also ends here.
    if (child == current_) return;
    const MotionAnimation timing = animation ? *animation : AnimationTransaction::currentAnimation();

    if (current_) {
        Entry* old = find(current_);
        // Cleared before animate(), which may finish at once and run removeEntry(); that method
        // reads current_. After the call `old` may be freed and must not be used.
        current_ = nullptr;
        old->leaving = true;
        old->widget->set_can_target(false);
        animate(*old, 0, timing);  // may unparent it at once
    }
    if (!child) return;

    current_ = child;
    Entry* entry = find(child);
    if (!entry) {
        // A new child starts at progress 0, fully removed, and is held by pointer so that its
        // progress keeps its address when the vector grows.
        auto fresh = std::make_unique<Entry>(Entry{child, transition, AnimatedValue<1>({0.0})});
        entry = fresh.get();
        entries_.push_back(std::move(fresh));
        child->insert_at_end(*this);  // on top of anything leaving
    } else {
        entry->transition = transition;
        // The child was still leaving: it keeps its entry and progress, and moves to the end of
        // the sibling order so it is drawn on top.
        child->insert_at_end(*this);
    }
    // Must be reset before animating, or the completion callback would take the returning child
    // for a leaving one and remove it.
    entry->leaving = false;
    child->set_can_target(true);
    animate(*entry, 1, timing);
    queue_resize();
}

void TransitionSlot::animate(Entry& entry, double target, const MotionAnimation& animation) {
    // The completion callback captures the widget rather than the entry, which may be gone by
    // then; it looks the entry up again and removes it if it is still leaving.
    Gtk::Widget* widget = entry.widget;
    animator_.animate(
        entry.progress, {target}, animation, [this](const auto&) { queue_draw(); },
        [this, widget] {
            const Entry* e = find(widget);
            if (e && e->leaving) removeEntry(widget);
        });
}

void TransitionSlot::removeEntry(Gtk::Widget* widget) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [widget](const auto& e) { return e->widget == widget; });
    if (it == entries_.end()) return;
    animator_.cancel(&(*it)->progress);
    // The entry goes before the unparenting, which may destroy the widget, so no entry is left
    // pointing at it. The widget is not touched afterwards.
    entries_.erase(it);
    widget->unparent();
    queue_resize();
    if (entries_.empty() && !current_) emptied_.emit();
}

void TransitionSlot::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    // The slot is as large as its largest child in each direction, leaving ones included, so it
    // can shrink only once an exit has ended.
    for (const auto& entry : entries_) {
        int min = 0, nat = 0, minB = -1, natB = -1;
        entry->widget->measure(orientation, forSize, min, nat, minB, natB);
        minimum = std::max(minimum, min);
        natural = std::max(natural, nat);
    }
}

void TransitionSlot::size_allocate_vfunc(int width, int height, int baseline) {
    for (const auto& entry : entries_) entry->widget->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void TransitionSlot::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    // One time for the whole pass keeps entering and leaving children in step.
    const double now = Animator::now();
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    // Follows sibling order, not entries_: a child that returned keeps its old place in the vector
    // but is the last sibling.
    for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
        const Entry* entry = find(child);
        if (!entry) continue;
        const auto frame = entry->transition.frameAt(entry->progress.valueAt(now)[0], w, h, rtl);
        if (frame.opacity <= 0) continue;
        gtk_snapshot_save(s);
        graphene_point_t shift = GRAPHENE_POINT_INIT(static_cast<float>(frame.translateX), static_cast<float>(frame.translateY));
        gtk_snapshot_translate(s, &shift);
        if (frame.scale != 1) {
            // Scales about the anchor: with w = 200, anchorX = 0.5 and scale 0.5, the anchor is at
            // 100 and the left edge moves from 0 to 50.
            graphene_point_t anchor = GRAPHENE_POINT_INIT(static_cast<float>(frame.anchorX * w), static_cast<float>(frame.anchorY * h));
            graphene_point_t back = GRAPHENE_POINT_INIT(-anchor.x, -anchor.y);
            gtk_snapshot_translate(s, &anchor);
            gtk_snapshot_scale(s, static_cast<float>(frame.scale), static_cast<float>(frame.scale));
            gtk_snapshot_translate(s, &back);
        }
        // The push and the pop below must test the same condition, or the snapshot stack becomes
        // unbalanced.
        if (frame.opacity < 1) gtk_snapshot_push_opacity(s, frame.opacity);
        snapshot_child(*child, snapshot);
        if (frame.opacity < 1) gtk_snapshot_pop(s);
        gtk_snapshot_restore(s);
    }
}

}  // namespace quarn
