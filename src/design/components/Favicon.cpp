/*
 * Gives the shared glyph tile one fixed look, so a caller varies just the image, the fallback text
 * and the size.
 */
#include "design/components/Favicon.hpp"

#include "design/Veru.hpp"

namespace quarn {

VeruGlyphTile::Look Favicon::look() { return {0.6, Veru::secondary.opacity(0.22), Veru::secondary}; }

Favicon::Favicon(Glib::RefPtr<Gdk::Paintable> image, std::string fallback, double size)
    : Glib::ObjectBase("QuarnFavicon"), VeruGlyphTile(std::move(fallback), size, look()) {
    setImage(std::move(image));
}

}  // namespace quarn
