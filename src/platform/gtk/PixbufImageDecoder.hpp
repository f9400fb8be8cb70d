#pragma once

#include "tabs/ImageDecoder.hpp"

namespace quarn {

// Decodes icons with gdk-pixbuf (PNG, ICO, GIF, JPEG, SVG, … as installed)
// into TextureImage. A picture that declares more than maxDeclaredSide pixels
// on a side is refused before anything is decoded; a large one is scaled down
// to at most maxKeptSide, since an icon is drawn at 16 points.
class PixbufImageDecoder : public ImageDecoder {
public:
    static constexpr int maxDeclaredSide = 2048;
    static constexpr int maxKeptSide = 64;

    std::shared_ptr<Image> decode(std::string_view bytes) const override;
};

}  // namespace quarn
