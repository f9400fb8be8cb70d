#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// Turns image bytes of any format the platform reads into PNG, so that an
// asset stored as ".png" really is one. May be called off the main thread.
class CanvasImageEncoder {
public:
    // Images declaring more pixels than this are refused before decoding
    // (about 256 MB decoded at four bytes a pixel).
    static constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;

    virtual ~CanvasImageEncoder() = default;
    // The image as PNG; nothing when the bytes are not an image, are damaged,
    // or declare more than kMaxPixels.
    virtual std::optional<std::string> pngFromImage(std::string_view bytes) const = 0;
};

}  // namespace quarn
