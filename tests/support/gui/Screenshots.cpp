#include "support/gui/Screenshots.hpp"

#include "support/gui/GuiTest.hpp"

#include <gtest/gtest.h>
#include <gtkmm/widget.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace quarn::test {

GdkTexture* renderWidget(Gtk::Widget& widget) {
    GtkWidget* drawn = widget.gobj();
    GdkPaintable* paintable = gtk_widget_paintable_new(drawn);
    // At the paintable's own size, which takes in what the widget draws beyond its
    // allocation (a window's frame): any other size resamples the whole picture.
    const float width = static_cast<float>(gdk_paintable_get_intrinsic_width(paintable));
    const float height = static_cast<float>(gdk_paintable_get_intrinsic_height(paintable));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) return nullptr;
    // The widget's own renderer, so the picture is what the screen shows.
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(drawn));
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, width, height);
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    return texture;
}

WidgetPixels widgetPixels(Gtk::Widget& widget) {
    WidgetPixels picture;
    GdkTexture* texture = renderWidget(widget);
    if (!texture) return picture;
    const int fullWidth = gdk_texture_get_width(texture), fullHeight = gdk_texture_get_height(texture);
    std::vector<uint32_t> full(static_cast<size_t>(fullWidth) * fullHeight);
    gdk_texture_download(texture, reinterpret_cast<guchar*>(full.data()), static_cast<gsize>(fullWidth) * 4);
    g_object_unref(texture);
    // A window's frame lies before its own origin, as far as the surface reaches beyond it.
    double frameX = 0, frameY = 0;
    if (GTK_IS_NATIVE(widget.gobj())) gtk_native_get_surface_transform(GTK_NATIVE(widget.gobj()), &frameX, &frameY);
    const int left = static_cast<int>(std::lround(frameX)), top = static_cast<int>(std::lround(frameY));
    picture.width = widget.get_width();
    picture.height = widget.get_height();
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (x + left < fullWidth && y + top < fullHeight)
                picture.pixels[static_cast<size_t>(y) * picture.width + x] =
                    full[static_cast<size_t>(y + top) * fullWidth + x + left];
    return picture;
}

void saveScreenshot(Gtk::Widget& widget, const std::string& fileName) {
    const char* folder = std::getenv("QUARN_SCREENSHOT_DIR");
    if (!folder) return;
    ASSERT_TRUE(waitForFrame(widget));
    GdkTexture* texture = renderWidget(widget);
    ASSERT_TRUE(texture);
    const auto path = std::filesystem::path(folder) / fileName;
    EXPECT_TRUE(gdk_texture_save_to_png(texture, path.c_str())) << path;
    g_object_unref(texture);
}

}  // namespace quarn::test
