/*
 * Builds a square icon from a lettered tile and, when there is an address, a remote image that
 * uses the tile as its placeholder. Drawing clips whichever of the two is the child to rounded
 * corners.
 */
#include "views/SiteIcon.hpp"

#include "design/Veru.hpp"
#include "design/VeruGlyphLetter.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruGlyphTile.hpp"
#include "views/RemoteImage.hpp"

#include <cmath>

namespace quarn {

SiteIcon::SiteIcon(std::optional<std::string> url, std::string fallback, double size, RemoteImageSource* source)
    : Glib::ObjectBase("QuarnSiteIcon"), size_(size) {
    tile_ = Gtk::make_managed<VeruGlyphTile>(std::move(fallback), size,
                                             VeruGlyphTile::Look{0.55, Veru::secondary.opacity(0.2), Veru::secondary});
    // Most rows of a results page have no icon address: the tile alone is much
    // less to build than a loader, a transition and a picture around it.
    if (url) {
        // The tile goes into the image's slot rather than becoming a direct child here.
        image_ = Gtk::make_managed<RemoteImage>(
            std::move(url), *tile_, RemoteImage::Options{.contentMode = RemoteImage::ContentMode::fit, .source = source});
        setChild(image_);
    } else {
        setChild(tile_);
    }
    // Rounded up so that a fractional size is not cut short: 15.5 asks for 16 pixels.
    const int side = static_cast<int>(std::ceil(size));
    set_size_request(side, side);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

bool SiteIcon::showsImage() const { return image_ && image_->showsImage(); }

void SiteIcon::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    // The clip covers the allocated area, while its radius follows the requested size.
    const GskRoundedRect clip = VeruDrawing::rounded(rect, static_cast<float>(VeruGlyphLetter::clipRadius(size_)));
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &clip);
    // Drawing the child between push and pop is what puts it under the clip.
    if (Gtk::Widget* child = get_first_child()) snapshot_child(*child, snapshot);
    gtk_snapshot_pop(snapshot->gobj());
}

}  // namespace quarn
