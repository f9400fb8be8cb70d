// Window pictures taken for the documentation show the window pixel for pixel.
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/Screenshots.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

using namespace quarn;

namespace {

// One opaque colour over the whole of its allocation.
class Plain : public Gtk::Widget {
protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const GdkRGBA colour{0.2, 0.4, 0.6, 1};
        const graphene_rect_t all =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &colour, &all);
    }
};

// The longest run of `colour` along a row or a column of the picture.
int longestRun(cairo_surface_t* picture, uint32_t colour, bool across, int at) {
    const auto* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const int length = across ? cairo_image_surface_get_width(picture) : cairo_image_surface_get_height(picture);
    int best = 0, run = 0;
    for (int i = 0; i < length; ++i) {
        const int x = across ? i : at, y = across ? at : i;
        const uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        run = pixel == colour ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

}  // namespace

// A window frames its content: the picture takes the frame in at its own size,
// so the content's first and last columns and rows are its colour, unblended.
TEST(Screenshots, AWindowIsPicturedPixelForPixelWithItsFrame) {
    test::ScratchFolder folder{"quarn-screenshots"};
    const char* before = std::getenv("QUARN_SCREENSHOT_DIR");
    const std::string kept = before ? before : "";
    setenv("QUARN_SCREENSHOT_DIR", folder.path().c_str(), 1);

    Gtk::Window window;
    // A titlebar of its own: the window draws its frame itself, around its content.
    window.set_titlebar(*Gtk::make_managed<Gtk::Box>());
    auto* plain = Gtk::make_managed<Plain>();
    window.set_child(*plain);
    window.set_default_size(317, 203);
    window.present();
    ASSERT_TRUE(test::waitForFrame(*plain));
    test::saveScreenshot(window, "plain.png");
    if (before) setenv("QUARN_SCREENSHOT_DIR", kept.c_str(), 1);
    else unsetenv("QUARN_SCREENSHOT_DIR");

    cairo_surface_t* picture = cairo_image_surface_create_from_png((folder / "plain.png").c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    const uint32_t colour = 0xff336699;
    const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
    EXPECT_GE(width, plain->get_width());
    EXPECT_GE(height, plain->get_height());
    EXPECT_EQ(longestRun(picture, colour, true, height / 2), plain->get_width()) << "across the middle row";
    EXPECT_EQ(longestRun(picture, colour, false, width / 2), plain->get_height()) << "down the middle column";
    cairo_surface_destroy(picture);

    // The window's own area in its own coordinates: the content's corners are where
    // the window places them, and just outside them is not its colour.
    const test::WidgetPixels pixels = test::widgetPixels(window);
    EXPECT_EQ(pixels.width, window.get_width());
    EXPECT_EQ(pixels.height, window.get_height());
    const graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t origin;
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(plain->gobj()), GTK_WIDGET(window.gobj()), &zero, &origin));
    const int x0 = static_cast<int>(origin.x), y0 = static_cast<int>(origin.y);
    const int x1 = x0 + plain->get_width() - 1, y1 = y0 + plain->get_height() - 1;
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
        EXPECT_EQ(pixels.at(x, y), colour) << x << ", " << y;
    EXPECT_NE(pixels.at(x0, y0 - 1), colour) << "the title bar above the content";
}
