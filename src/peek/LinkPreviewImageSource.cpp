/*
 * Adapts the loader's image fetch to the RemoteImageSource interface: each request gets its own
 * state, whose cancel hook forwards to the loader's request and whose flag holds back a late
 * delivery. `cachedImage` has nothing to offer, so an image comes only through `image`.
 */
#include "peek/LinkPreviewImageSource.hpp"

namespace quarn {

LinkPreviewImageSource::LinkPreviewImageSource(LinkPreviewLoader& loader, std::shared_ptr<const ImageDecoder> decoder,
                                               bool allowLocal)
    : loader_(loader), decoder_(std::move(decoder)), allowLocal_(allowLocal) {}

std::shared_ptr<const Image> LinkPreviewImageSource::cachedImage(const std::string&) const { return nullptr; }

RemoteImageRequest LinkPreviewImageSource::image(const std::string& url, ImageCompletion completion) {
    auto state = std::make_shared<RemoteImageRequest::State>();
    auto deliver = [state, completion = std::move(completion)](std::shared_ptr<const Image> image) {
        if (!state->cancelled) completion(std::move(image));
    };
    LinkPreviewRequest request = loader_.image(url, allowLocal_, decoder_, deliver);
    state->onCancel = [request] { request.cancel(); };
    return RemoteImageRequest(state);
}

}  // namespace quarn
