/*
 * Picks an icon name from a platform string and paints a filled round shape whose colour is
 * resolved against the widget's current scheme at every draw.
 */
#include "account/views/PortalParts.hpp"

#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"

#include <gtkmm/snapshot.h>

#include <algorithm>

namespace quarn::portal {

std::string platformSymbol(const std::string& platform) {
    if (platform == "macos" || platform == "linux") return "laptopcomputer";
    if (platform == "ipados") return "ipad";
    return "iphone";
}

Dot::Dot(DynamicColor color, int size) : Glib::ObjectBase("QuarnPortalDot"), color_(color) {
    set_size_request(size, size);
    set_valign(Gtk::Align::CENTER);
    set_halign(Gtk::Align::CENTER);
}

void Dot::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, w, h);
    // Half the shorter side is the corner radius: 8 by 8 gives radius 4, a circle, while a wider
    // allocation of 12 by 8 keeps radius 4 and becomes a pill.
    VeruDrawing::fill(snapshot->gobj(), rect, std::min(w, h) / 2, color_.resolve(VeruAppearance::schemeOf(*this)));
}

}  // namespace quarn::portal
