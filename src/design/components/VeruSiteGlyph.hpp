#pragma once

#include "design/components/VeruGlyphTile.hpp"

namespace quarn {

// The square icon of a website: its image when known, else the first letter of the
// fallback (0.58 × size, semibold) in the tint on the tint at 20 %.
class VeruSiteGlyph : public VeruGlyphTile {
public:
    VeruSiteGlyph(Glib::RefPtr<Gdk::Paintable> image, std::string fallback, double size, DynamicColor tint);

    void setTint(DynamicColor tint);
    static Look look(DynamicColor tint) { return {0.58, tint.opacity(0.2), tint}; }
};

}  // namespace quarn
