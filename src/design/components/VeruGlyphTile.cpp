/*
 * Draws a square site image, or a filled tile with one letter when there is no image. The setters
 * store what they are given and queue a redraw, or a new layout when the size changes;
 * snapshot_vfunc then hands the stored values to the static draw(), which keeps no state, so other
 * widgets can paint the same tile at a place of their own.
 */
#include "design/components/VeruGlyphTile.hpp"

#include "design/VeruGlyphLetter.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruText.hpp"

#include <cmath>

namespace quarn {

VeruGlyphTile::VeruGlyphTile(std::string fallback, double size, Look look)
    : Glib::ObjectBase("QuarnVeruGlyphTile"), letter_(VeruGlyphLetter::letter(fallback)), size_(size), look_(look) {
    set_can_target(false);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void VeruGlyphTile::setImage(Glib::RefPtr<Gdk::Paintable> image) {
    // The old image is let go first, or its content changes would still redraw the tile. A null
    // image brings the letter back.
    invalidated_.disconnect();
    image_ = std::move(image);
    if (image_) invalidated_ = image_->signal_invalidate_contents().connect([this] { queue_draw(); });
    queue_draw();
}

void VeruGlyphTile::setFallback(std::string fallback) {
    letter_ = VeruGlyphLetter::letter(fallback);
    queue_draw();
}

void VeruGlyphTile::setSize(double size) {
    size_ = size;
    queue_resize();
}

void VeruGlyphTile::setLook(Look look) {
    look_ = look;
    queue_draw();
}

void VeruGlyphTile::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                  int& naturalBaseline) const {
    // Rounded up so that a fractional side fits: 16.5 asks for 17, and snapshot_vfunc centres the
    // square with 0.25 left on each side.
    minimum = natural = static_cast<int>(std::ceil(size_));
    minimumBaseline = naturalBaseline = -1;
}

void VeruGlyphTile::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float side = static_cast<float>(size_);
    draw(*this, snapshot->gobj(), (get_width() - side) / 2.0f, (get_height() - side) / 2.0f, size_, image_, letter_,
         look_);
}

void VeruGlyphTile::draw(Gtk::Widget& on, GtkSnapshot* s, float x, float y, double size,
                         const Glib::RefPtr<Gdk::Paintable>& image, const std::string& letter, const Look& look) {
    const float side = static_cast<float>(size);
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(x, y, side, side);
    const GskRoundedRect clip = VeruDrawing::rounded(rect, static_cast<float>(VeruGlyphLetter::clipRadius(size)));
    // Clips image and tile alike; the pop at the end must be reached on both branches.
    gtk_snapshot_push_rounded_clip(s, &clip);
    if (image) {
        gtk_snapshot_save(s);
        // A paintable draws from (0, 0), so the origin is moved. It is stretched to side × side,
        // whatever its own proportions.
        graphene_point_t origin = GRAPHENE_POINT_INIT(x, y);
        gtk_snapshot_translate(s, &origin);
        gdk_paintable_snapshot(image->gobj(), GDK_SNAPSHOT(s), side, side);
        gtk_snapshot_restore(s);
    } else {
        const ColorScheme scheme = VeruAppearance::schemeOf(on);
        VeruDrawing::fill(s, rect, static_cast<float>(VeruGlyphLetter::tileRadius(size)), look.tileFill.resolve(scheme));
        if (!letter.empty()) {
            auto layout = on.create_pango_layout(letter);
            PangoFontDescription* font = VeruText::description({.size = size * look.letterScale, .weight = VeruText::semibold});
            pango_layout_set_font_description(layout->gobj(), font);
            // Pango copies the description into the layout, so this one is freed here.
            pango_font_description_free(font);
            int w = 0, h = 0;
            layout->get_pixel_size(w, h);
            gtk_snapshot_save(s);
            // Centres the measured text box: with a side of 32 and a layout of 10 × 20, the offset
            // is (11, 6).
            graphene_point_t at = GRAPHENE_POINT_INIT(x + (side - w) / 2.0f, y + (side - h) / 2.0f);
            gtk_snapshot_translate(s, &at);
            const GdkRGBA color = VeruDrawing::gdk(look.letterColor.resolve(scheme));
            gtk_snapshot_append_layout(s, layout->gobj(), &color);
            gtk_snapshot_restore(s);
        }
    }
    gtk_snapshot_pop(s);
}

}  // namespace quarn
