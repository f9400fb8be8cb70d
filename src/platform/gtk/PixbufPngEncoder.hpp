#pragma once

#include "canvas/CanvasImageEncoder.hpp"

namespace quarn {

// Decodes with gdk-pixbuf (any format it has a module for) and writes PNG.
// The declared size is checked before any pixel is decoded.
class PixbufPngEncoder : public CanvasImageEncoder {
public:
    std::optional<std::string> pngFromImage(std::string_view bytes) const override;
};

}  // namespace quarn
