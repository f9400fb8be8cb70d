/*
 * Turns encoded picture bytes into a texture, or null when they are empty, broken or refused.
 * decode hands the bytes to a gdk-pixbuf loader in one write; once the header gives the size, the
 * loader calls onSizePrepared, which refuses the picture or asks for a smaller one. The two share
 * a LoadState on decode's stack.
 */
#include "platform/gtk/PixbufImageDecoder.hpp"

#include "platform/gtk/TextureImage.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace quarn {

namespace {

struct LoadState {
    const PixbufImageDecoder* decoder;
    int maxKeptSide;
    bool refused = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* state = static_cast<LoadState*>(data);
    if (!state->decoder->acceptsDeclaredSize(width, height)) {
        // A zero size makes the format module stop before it allocates anything.
        state->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    const int side = std::max(width, height);
    if (state->maxKeptSide > 0 && side > state->maxKeptSide) {
        // The longer side becomes maxKeptSide: 2000x10 with 64 kept gives a scale of 0.032 and
        // 64x1. The short side's 0.32 + 0.5 truncates to 0 and is raised to 1, since a zero size
        // would stop the load.
        const double scale = static_cast<double>(state->maxKeptSide) / side;
        gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale + 0.5)),
                                   std::max(1, static_cast<int>(height * scale + 0.5)));
    }
}

}  // namespace

bool PixbufImageDecoder::acceptsDeclaredSize(int width, int height) const {
    if (width <= 0 || height <= 0 || width > limits_.maxDeclaredSide || height > limits_.maxDeclaredSide) return false;
    // Widened before multiplying, as sides above 46340 could overflow an int. With pictureLimits,
    // 8192x4096 is exactly the limit and passes.
    return limits_.maxDeclaredPixels <= 0 || static_cast<int64_t>(width) * height <= limits_.maxDeclaredPixels;
}

std::shared_ptr<Image> PixbufImageDecoder::decode(std::string_view bytes) const {
    if (bytes.empty()) return nullptr;
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    LoadState state{this, limits_.maxKeptSide};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &state);

    bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                      nullptr);
    // Always closed, also after a failed write, so the loader lets go of its data.
    ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
    // state is destroyed before loader, so the handler pointing at it has to go first.
    g_signal_handlers_disconnect_by_data(loader.get(), &state);
    if (!ok || state.refused) return nullptr;

    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (!pixbuf || gdk_pixbuf_get_width(pixbuf) <= 0 || gdk_pixbuf_get_height(pixbuf) <= 0) return nullptr;
    return std::make_shared<TextureImage>(GObjectPtr<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf)));
}

}  // namespace quarn
