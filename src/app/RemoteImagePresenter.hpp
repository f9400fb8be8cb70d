#pragma once

#include "app/RemoteImageSource.hpp"

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

// What a remote image view shows: the placeholder until its address's image is
// there. The load runs while the view is on screen and starts again when the address
// changes (the running one is cancelled first):
//   no address       the placeholder, nothing loads;
//   cached address   the image at once, no fade, then onLoad;
//   other address    the placeholder while it loads; then the image with a fade and
//                    onLoad, or onFailure. A cancelled load ends silently.
class RemoteImagePresenter {
public:
    struct Callbacks {
        std::function<void(int width, int height)> onLoad;  // the image's pixel size
        std::function<void()> onFailure;
    };

    // `source` must outlive the presenter.
    explicit RemoteImagePresenter(RemoteImageSource& source, Callbacks callbacks = {});
    ~RemoteImagePresenter();

    RemoteImagePresenter(const RemoteImagePresenter&) = delete;
    RemoteImagePresenter& operator=(const RemoteImagePresenter&) = delete;

    void setUrl(std::optional<std::string> url);
    const std::optional<std::string>& url() const { return url_; }
    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    // The view came on screen or left it.
    void appear();
    void disappear();

    // The image shown, or null for the placeholder.
    const std::shared_ptr<const Image>& image() const { return image_; }
    bool isLoading() const { return request_.isValid() && !request_.isCancelled(); }

    // Emitted when image() changes; `fades` tells whether it comes in with the fade.
    sigc::signal<void(bool fades)>& signalImageChanged() { return imageChanged_; }

private:
    void restart();
    void show(std::shared_ptr<const Image> image, bool fades);

    RemoteImageSource& source_;
    Callbacks callbacks_;
    std::optional<std::string> url_;
    bool onScreen_ = false;
    std::shared_ptr<const Image> image_;
    RemoteImageRequest request_;
    sigc::signal<void(bool)> imageChanged_;
};

}  // namespace quarn
