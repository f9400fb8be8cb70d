#pragma once

#include "tabs/ImageDecoder.hpp"

#include <cstdint>

namespace quarn {

// Decodes with gdk-pixbuf (PNG, ICO, GIF, JPEG, SVG, … as installed) into
// TextureImage. A picture whose declared size passes the limits is refused
// before anything is decoded. By default the limits are an icon's: at most
// maxDeclaredSide pixels on a side, and a large one is scaled down to at most
// maxKeptSide, since an icon is drawn at 16 points.
class PixbufImageDecoder : public ImageDecoder {
public:
    static constexpr int maxDeclaredSide = 2048;
    static constexpr int maxKeptSide = 64;

    struct Limits {
        int maxDeclaredSide = PixbufImageDecoder::maxDeclaredSide;
        int64_t maxDeclaredPixels = 0;  // 0: only the sides count
        int maxKeptSide = PixbufImageDecoder::maxKeptSide;  // 0: kept at its own size
    };

    // Remote pictures of the interface: kept at their size, refused beyond 16384
    // pixels on a side or 32 Mi pixels in all (128 MiB decoded).
    static constexpr Limits pictureLimits{16384, 32LL * 1024 * 1024, 0};

    PixbufImageDecoder() = default;
    explicit PixbufImageDecoder(Limits limits) : limits_(limits) {}

    std::shared_ptr<Image> decode(std::string_view bytes) const override;

    // Whether a picture that declares this size is decoded at all.
    bool acceptsDeclaredSize(int width, int height) const;

private:
    Limits limits_;
};

}  // namespace quarn
