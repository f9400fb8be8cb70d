#pragma once

#include "app/RemoteImageSource.hpp"
#include "peek/LinkPreviewLoader.hpp"
#include "tabs/ImageDecoder.hpp"

#include <memory>

namespace quarn {

// The peek card's image, fetched through the link-preview loader under the same
// guards as the page it came from. Keeps no cache. Must not outlive the loader.
class LinkPreviewImageSource : public RemoteImageSource {
public:
    LinkPreviewImageSource(LinkPreviewLoader& loader, std::shared_ptr<const ImageDecoder> decoder, bool allowLocal);

    std::shared_ptr<const Image> cachedImage(const std::string& url) const override;
    RemoteImageRequest image(const std::string& url, ImageCompletion completion) override;

private:
    LinkPreviewLoader& loader_;
    std::shared_ptr<const ImageDecoder> decoder_;
    bool allowLocal_;
};

}  // namespace quarn
