/*
 * Wraps the content in a full-height column and paints a one-pixel line over the side facing the
 * rest of the window. The edge decides both that side and the direction of the transition handed
 * to whoever inserts or removes the column.
 */
#include "design/components/VeruSidebar.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"

namespace quarn {

VeruSidebar::VeruSidebar(Edge edge, Gtk::Widget& content) : Glib::ObjectBase("QuarnVeruSidebar"), edge_(edge) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    content.set_valign(Gtk::Align::FILL);
    content.set_vexpand(true);
    set_vexpand(true);
    setChild(&content);
}

void VeruSidebar::setEdge(Edge edge) {
    edge_ = edge;
    queue_draw();
}

VeruTransition VeruSidebar::transition() const { return transition(VeruEnvironment::policy(*this), edge_); }

VeruTransition VeruSidebar::transition(const MotionPolicy& policy, Edge edge) {
    return policy.reduceMotion ? VeruTransition::opacity() : VeruTransition::moveAndFade(edge);
}

void VeruSidebar::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    // Turns leading and trailing into left and right. A leading sidebar gives true, so the line is
    // at w - 1 in left-to-right text; in right-to-left, true != true is false and it moves to x =
    // 0.
    const bool right = hairlineOnTrailingSide() != rtl;
    const float w = static_cast<float>(get_width());
    const graphene_rect_t line = GRAPHENE_RECT_INIT(right ? w - 1 : 0, 0, 1, static_cast<float>(get_height()));
    VeruDrawing::fill(snapshot->gobj(), line, 0, Veru::hairline.resolve(VeruAppearance::schemeOf(*this)));
}

}  // namespace quarn
