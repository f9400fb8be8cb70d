#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn {

// An image decoded into memory (the GTK side holds a texture). Immutable, so it may
// be shared between threads.
class DecodedImage {
public:
    // Images larger than this are refused from their declared size, before decoding:
    // a few bytes of header must not make the program allocate gigabytes.
    static constexpr int maxSide = 16384;
    static constexpr int64_t maxPixels = 32LL * 1024 * 1024;  // 128 MiB decoded

    virtual ~DecodedImage() = default;

    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;

    // Bytes the decoded pixels take (4 a pixel): what the image cache counts.
    size_t decodedBytes() const {
        return static_cast<size_t>(pixelWidth()) * static_cast<size_t>(pixelHeight()) * 4;
    }

    // Whether an image that declares this size may be decoded at all.
    static bool acceptsDeclaredSize(int width, int height) {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
               static_cast<int64_t>(width) * height <= maxPixels;
    }
};

}  // namespace quarn
