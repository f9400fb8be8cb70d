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
    VeruDrawing::fill(snapshot->gobj(), rect, std::min(w, h) / 2, color_.resolve(VeruAppearance::schemeOf(*this)));
}

MaxWidth::MaxWidth(int maxWidth) : Glib::ObjectBase("QuarnPortalMaxWidth"), maxWidth_(maxWidth) {
    set_halign(Gtk::Align::FILL);
}

void MaxWidth::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                             int& minimumBaseline, int& naturalBaseline) const {
    if (orientation == Gtk::Orientation::VERTICAL && forSize > maxWidth_) forSize = maxWidth_;
    VeruBin::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = std::min(minimum, maxWidth_);
        natural = std::clamp(natural, minimum, maxWidth_);
    }
}

void MaxWidth::size_allocate_vfunc(int width, int height, int baseline) {
    if (auto* c = child()) {
        int minimum = 0, natural = 0, minBase = -1, natBase = -1;
        c->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minBase, natBase);
        const int childWidth = std::max(minimum, std::min(width, maxWidth_));
        c->size_allocate(Gtk::Allocation(0, 0, childWidth, height), baseline);
    }
}

}  // namespace quarn::portal
