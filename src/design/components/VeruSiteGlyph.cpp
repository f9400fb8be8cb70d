/*
 * Sets up a glyph tile for a website by turning the tint into a look, at construction and again in
 * setTint.
 */
#include "design/components/VeruSiteGlyph.hpp"

namespace quarn {

VeruSiteGlyph::VeruSiteGlyph(Glib::RefPtr<Gdk::Paintable> image, std::string fallback, double size, DynamicColor tint)
    : Glib::ObjectBase("QuarnVeruSiteGlyph"), VeruGlyphTile(std::move(fallback), size, look(tint)) {
    setImage(std::move(image));
}

void VeruSiteGlyph::setTint(DynamicColor tint) { setLook(look(tint)); }

}  // namespace quarn
