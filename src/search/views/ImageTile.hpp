#pragma once

#include "search/ImageResult.hpp"
#include "search/SearchPageModel.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

namespace quarn {

class RemoteImage;
class RemoteImageSource;

// One image result in the grid: the picture filling whatever frame the results
// page gives, clipped to rounded corners, with the site as a caption and an
// accent border while the pointer is over it. Clicking calls `open`. Its loads
// feed the page model: the picture's size where nothing else tells it, and the
// failure that takes the result out of the grid. Widget name "image-tile".
class ImageTile : public Gtk::Button {
public:
    // `images`: where pictures come from (the shared loader when null).
    ImageTile(ImageResult image, std::shared_ptr<SearchPageModel> model, std::function<void()> open,
              RemoteImageSource* images = nullptr);
    ~ImageTile() override;

    const ImageResult& image() const { return image_; }
    bool hovering() const { return hovering_; }
    void setHovering(bool hovering);
    RemoteImage& picture() const { return *picture_; }
    Gtk::Label& caption() { return caption_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    ImageResult image_;
    std::weak_ptr<SearchPageModel> model_;
    std::function<void()> open_;
    bool hovering_ = false;
    RemoteImage* picture_ = nullptr;
    Gtk::Label caption_;
};

}  // namespace quarn
