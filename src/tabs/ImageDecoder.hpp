#pragma once

#include "tabs/Image.hpp"

#include <memory>
#include <string_view>

namespace quarn {

// Turns downloaded bytes into an image. Implemented by the platform.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;

    // Nothing when the bytes are not an image of a known format, are damaged,
    // or declare a size beyond the decoder's limits (refused before decoding).
    // May be called off the main thread.
    virtual std::shared_ptr<Image> decode(std::string_view bytes) const = 0;
};

}  // namespace quarn
