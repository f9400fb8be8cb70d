#pragma once

#include "app/RemoteImagePresenter.hpp"
#include "design/components/VeruBin.hpp"

#include <gdkmm/texture.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

class TransitionSlot;

// An image from an address, loaded through the remote image loader, with the
// caller's placeholder until it is there. A cached image shows at once; a loaded one
// fades in over 0.18 seconds. Loading runs while the view is on screen; an address
// that becomes absent brings the placeholder back.
class RemoteImage : public VeruBin {
public:
    enum class ContentMode { fit, fill };

    struct Options {
        ContentMode contentMode = ContentMode::fit;
        std::function<void(int width, int height)> onLoad{};  // pixel size
        std::function<void()> onFailure{};
        RemoteImageSource* source = nullptr;  // the shared loader when null
    };

    RemoteImage(std::optional<std::string> url, Gtk::Widget& placeholder, Options options);
    ~RemoteImage() override;

    void setUrl(std::optional<std::string> url);
    bool showsImage() const;
    // The texture shown, if any.
    Glib::RefPtr<Gdk::Texture> texture() const;
    RemoteImagePresenter& presenter() { return *presenter_; }

private:
    class Picture;
    void update(bool fades);

    Options options_;
    TransitionSlot* slot_;
    Gtk::Widget* placeholder_;
    Picture* picture_;
    std::unique_ptr<RemoteImagePresenter> presenter_;
};

}  // namespace quarn
