#pragma once

#include <string>
#include <string_view>

namespace quarn {

// The lettered tile that stands in for a missing site image (site glyphs, favicons,
// site icons): the first user-perceived character of a fallback text, upper-cased
// where it has an upper case ("é" gives "É", an emoji stays whole).
struct VeruGlyphLetter {
    static std::string letter(std::string_view fallback);

    // Corner radius of the clip and of the tile, for a glyph of side `size`.
    static double clipRadius(double size) { return size * 0.22; }
    static double tileRadius(double size) { return size * 0.25; }
};

}  // namespace quarn
