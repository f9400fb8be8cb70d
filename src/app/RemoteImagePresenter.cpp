/*
 * Drives one image view from two inputs, the address and whether the view is on screen. A change
 * of either leads to restart, which drops the running load and decides afresh what to show; show
 * is the single place where the image changes and the signal is emitted.
 */
#include "app/RemoteImagePresenter.hpp"

namespace quarn {

RemoteImagePresenter::RemoteImagePresenter(RemoteImageSource& source, Callbacks callbacks)
    : source_(source), callbacks_(std::move(callbacks)) {}

// The load's completion captures this, so it must not run after the presenter is gone.
RemoteImagePresenter::~RemoteImagePresenter() { request_.cancel(); }

void RemoteImagePresenter::setUrl(std::optional<std::string> url) {
    if (url == url_) return;
    url_ = std::move(url);
    restart();
}

void RemoteImagePresenter::appear() {
    if (onScreen_) return;
    onScreen_ = true;
    restart();
}

void RemoteImagePresenter::disappear() {
    // The image stays set while off screen; the next appear looks it up again.
    onScreen_ = false;
    request_.cancel();
    request_ = {};
}

void RemoteImagePresenter::show(std::shared_ptr<const Image> image, bool fades) {
    if (image == image_) return;
    image_ = std::move(image);
    imageChanged_.emit(fades);
}

void RemoteImagePresenter::restart() {
    request_.cancel();
    request_ = {};
    if (!onScreen_) return;
    if (!url_) {
        // An address that goes away takes its picture with it.
        show(nullptr, false);
        return;
    }
    if (auto hit = source_.cachedImage(*url_)) {
        show(hit, false);
        if (callbacks_.onLoad) callbacks_.onLoad(hit->pixelWidth(), hit->pixelHeight());
        return;
    }
    show(nullptr, false);
    request_ = source_.image(*url_, [this](std::shared_ptr<const Image> image) {
        // Cleared before the signal and callbacks run, so isLoading is already false for them.
        request_ = {};
        if (image) {
            // The size is read first because the next line moves the image away.
            const int width = image->pixelWidth(), height = image->pixelHeight();
            show(std::move(image), true);
            if (callbacks_.onLoad) callbacks_.onLoad(width, height);
        } else if (callbacks_.onFailure) {
            callbacks_.onFailure();
        }
    });
}

}  // namespace quarn
