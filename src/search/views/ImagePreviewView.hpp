#pragma once

#include "design/UserInterfaceSizeClass.hpp"
#include "search/ImageResult.hpp"
#include "search/SearchActions.hpp"
#include "search/SearchPageModel.hpp"

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>

namespace quarn {

class RemoteImage;
class RemoteImageSource;
class VeruSymbolView;

// The large preview of one image result, a layer the results page lays over
// its whole area (not a dialog): a darkened backdrop that closes it when
// clicked, and a panel with the image beside its details and actions. Escape
// and the close button close it too. `close` is called once per request; the
// owner may remove the preview from inside it.
// Widget names: "image-preview", "image-preview-backdrop", "image-preview-panel",
// "image-preview-close" and "image-preview-<action>" for open-source,
// open-image, copy, save and share.
class ImagePreviewView : public Gtk::Overlay {
public:
    ImagePreviewView(ImageResult image, std::shared_ptr<SearchPageModel> model, SearchActions actions,
                     std::function<void()> close, RemoteImageSource* images = nullptr,
                     std::optional<UserInterfaceSizeClass> sizeClass = std::nullopt);
    ~ImagePreviewView() override;

    const ImageResult& image() const { return image_; }
    bool copied() const { return copied_; }
    RemoteImage& fullImage() const { return *fullImage_; }
    Gtk::Widget& panel() const { return *panel_; }
    Gtk::Widget& backdrop() const { return *backdrop_; }

    // The panel's frame in an area of this size: padded, at most 1180 × 820 with
    // the padding, centred.
    static Gdk::Rectangle panelFrame(int width, int height, bool compact);

private:
    Gtk::Widget& details(const SearchPageModel& model);
    Gtk::Button& actionButton(const char* name, const std::string& title, const char* symbol, bool prominent);
    void copyAddress();

    ImageResult image_;
    std::weak_ptr<SearchPageModel> model_;
    SearchActions actions_;
    std::function<void()> close_;
    RemoteImageSource* images_;
    bool compact_;
    bool copied_ = false;
    Gtk::Widget* backdrop_ = nullptr;
    Gtk::Widget* panel_ = nullptr;
    RemoteImage* fullImage_ = nullptr;
    Gtk::Button* copyButton_ = nullptr;
};

}  // namespace quarn
