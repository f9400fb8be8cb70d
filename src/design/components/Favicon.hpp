#pragma once

#include "design/components/VeruGlyphTile.hpp"

namespace quarn {

// A site icon with a letter fallback: the image when known, else the first letter of
// the fallback (0.6 × size, semibold, secondary) on the secondary colour at 22 %.
class Favicon : public VeruGlyphTile {
public:
    Favicon(Glib::RefPtr<Gdk::Paintable> image, std::string fallback, double size);
    static Look look();
};

}  // namespace quarn
