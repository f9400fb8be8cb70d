/*
 * Builds a text drop target that keeps the caller's hover flag in step with the drag and hands a
 * dropped string to dropTabPayload with the given tab as its target.
 */
#include "views/window/TabDropTarget.hpp"

#include "windows/BrowserWindowState.hpp"
#include "windows/TabDragPayload.hpp"

namespace quarn {

Glib::RefPtr<Gtk::DropTarget> makeTabDropTarget(Gtk::Widget& widget, bool& targeted, BrowserWindowState& state,
                                                Uuid tab) {
    auto target = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    target->signal_enter().connect(
        [&widget, &targeted](double, double) {
            targeted = true;
            widget.queue_draw();
            return Gdk::DragAction::MOVE;
        },
        false);
    target->signal_leave().connect([&widget, &targeted] {
        targeted = false;
        widget.queue_draw();
    });
    target->signal_drop().connect(
        [&widget, &targeted, &state, tab](const Glib::ValueBase& value, double, double) {
            // Cleared before the value is looked at, so the drop indicator goes whether the drop
            // is taken or refused.
            targeted = false;
            widget.queue_draw();
            if (!G_VALUE_HOLDS_STRING(value.gobj())) return false;
            const char* text = g_value_get_string(value.gobj());
            // A null string is refused here, since std::string cannot be built from a null
            // pointer.
            if (!text) return false;
            return dropTabPayload(state, {std::string(text)}, tab);
        },
        false);
    return target;
}

}  // namespace quarn
