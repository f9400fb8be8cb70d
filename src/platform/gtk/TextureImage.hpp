#pragma once

#include "platform/gtk/GObjectPtr.hpp"
#include "tabs/Image.hpp"

#include <gdk/gdk.h>

namespace quarn {

// An image held as a GDK texture, ready for Gtk::Picture and Gtk::Image.
class TextureImage : public Image {
public:
    explicit TextureImage(GObjectPtr<GdkTexture> texture) : texture_(std::move(texture)) {}

    int pixelWidth() const override { return gdk_texture_get_width(texture_.get()); }
    int pixelHeight() const override { return gdk_texture_get_height(texture_.get()); }
    GdkTexture* texture() const { return texture_.get(); }

private:
    GObjectPtr<GdkTexture> texture_;
};

}  // namespace quarn
