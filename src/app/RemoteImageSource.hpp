#pragma once

#include "tabs/Image.hpp"
#include "app/RemoteImageRequest.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quarn {

// Where remote image views get their images: RemoteImageLoader, or a fake in tests.
class RemoteImageSource {
public:
    using ImageCompletion = std::function<void(std::shared_ptr<const Image>)>;

    virtual ~RemoteImageSource() = default;

    // The image cached for this address, if any. Never loads.
    virtual std::shared_ptr<const Image> cachedImage(const std::string& url) const = 0;
    // Loads the image; completion runs once on the main thread (null: no image),
    // never inside this call and never after the request is cancelled.
    virtual RemoteImageRequest image(const std::string& url, ImageCompletion completion) = 0;
};

}  // namespace quarn
