#pragma once

#include "app/DecodedImage.hpp"

#include <memory>
#include <string_view>

namespace quarn {

// Turns downloaded bytes into an image. Called off the main thread.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;

    // The image, or null when the bytes are not an image this decoder reads, or the
    // image declares a size DecodedImage::acceptsDeclaredSize refuses.
    virtual std::shared_ptr<const DecodedImage> decode(std::string_view bytes) const = 0;
};

}  // namespace quarn
