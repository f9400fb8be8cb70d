#include "design/Rgba.hpp"
#include "design/SymbolCatalogue.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "design/components/VeruSymbols.hpp"
#include "design/components/VeruVectorPaintable.hpp"
#include "support/gui/FreshProcess.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PaintedPixels.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace quarn;
using quarn::test::painted;
using quarn::test::runMainLoopUntil;
using quarn::test::waitForFrame;

namespace {

// Our own symbols, drawn as outlines, paint what the icon theme paints from the
// same SVG files (decoded and recoloured): at the sizes symbols are drawn at, on
// plain and double-density screens, in a light and a dark scheme's colours.
TEST(VeruSymbols, OurOutlinesPaintWhatTheirSvgFilesRenderTo) {
    VeruStyleProvider::install();
    Gtk::Label widget;  // the display and direction to draw for
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    const Rgba colours[] = {Veru::primary.light, Veru::primary.dark, Veru::violet};
    int symbols = 0;
    for (const auto& entry : SymbolCatalogue::entries()) {
        const std::string name(entry.iconName);
        if (!name.starts_with("quarn-")) continue;
        ++symbols;
        ASSERT_NE(VeruSymbols::ownDrawing(name), nullptr) << name;
        for (int size : {16, 20, 24}) {
            for (int scale : {1, 2}) {
                GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(theme, name.c_str(), nullptr, size, scale,
                                                                    GTK_TEXT_DIR_LTR, GTK_ICON_LOOKUP_FORCE_SYMBOLIC);
                ASSERT_NE(icon, nullptr) << name;
                for (const Rgba& colour : colours) {
                    const GdkRGBA fg = VeruDrawing::gdk(colour);
                    const GdkRGBA colors[4] = {fg, fg, fg, fg};
                    const auto rendered = painted(size, size, scale, [&](GtkSnapshot* s) {
                        gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon), GDK_SNAPSHOT(s), size,
                                                                 size, colors, 4);
                    });
                    const auto drawn = painted(size, size, scale, [&](GtkSnapshot* s) {
                        VeruSymbols::draw(widget, s, entry.symbol, size, fg);
                    });
                    const std::string what =
                        name + " at " + std::to_string(size) + "x" + std::to_string(scale) + " in " + colour.css();
                    ASSERT_EQ(drawn.size(), rendered.size()) << what;
                    EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](uint8_t v) { return v != 0; }), 0) << what;
                    // Both rasterise the same outlines with cairo; curves flattened a hair
                    // apart leave edge pixels a few levels apart (18 at most seen).
                    EXPECT_LE(quarn::test::worstDifference(drawn, rendered), 24) << what;
                }
                g_object_unref(icon);
            }
        }
    }
    EXPECT_GT(symbols, 0);
}

// The theme's symbols are drawn from its bitmaps: a size between them is asked
// for at the next larger one, never at a size only the scalable SVG serves.
TEST(VeruSymbols, ThemeSymbolsAreAskedForAtBitmapSizes) {
    struct Case {
        int pixels;
        int lookup;
    };
    const Case cases[] = {{1, 16}, {11, 16}, {16, 16}, {17, 24}, {20, 24}, {24, 24},
                          {25, 32}, {40, 48}, {96, 96}, {200, 96}};
    for (const auto& c : cases) EXPECT_EQ(VeruSymbols::themeLookupSize(c.pixels), c.lookup) << c.pixels;
}

// A symbol name the catalogue does not know draws the generic symbol.
TEST(VeruSymbols, AnUnknownSymbolDrawsTheGenericOne) {
    Gtk::Label widget;
    const GdkRGBA fg{0.2f, 0.3f, 0.4f, 1};
    const auto unknown = painted(16, 16, 1, [&](GtkSnapshot* s) { VeruSymbols::draw(widget, s, "no.such.symbol", 16, fg); });
    const auto generic = painted(16, 16, 1, [&](GtkSnapshot* s) {
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, 16, 16);
        cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
        VeruDrawing::vectorImage(cr, *VeruSymbols::ownDrawing(SymbolCatalogue::fallbackIcon()), 0, 0, 16, 16,
                                 Rgba{0.2, 0.3, 0.4, 1});
        cairo_destroy(cr);
    });
    EXPECT_GT(std::count_if(unknown.begin(), unknown.end(), [](uint8_t v) { return v != 0; }), 0);
    EXPECT_EQ(quarn::test::worstDifference(unknown, generic), 0);
    EXPECT_EQ(VeruSymbols::ownDrawing("no-such-quarn-icon"), nullptr);
    EXPECT_EQ(VeruSymbols::ownDrawing("quarn-missing-symbolic"), nullptr) << "reported, not drawn";
}

// In one colour, overlapping shapes show as one shape: a translucent colour is
// applied to the union once, not to each shape over the others.
TEST(VeruDrawing, AVectorImageInOneColourPaintsTheUnionOfItsShapesOnce) {
    auto image = VectorImage::parse(
        "<svg viewBox='0 0 8 8'><circle cx='3' cy='4' r='3'/><circle cx='5' cy='4' r='3' fill='none' stroke='#fff' "
        "stroke-width='2'/></svg>");
    ASSERT_TRUE(image.has_value()) << image.error();
    const auto pixels = painted(8, 8, 1, [&](GtkSnapshot* s) {
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, 8, 8);
        cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
        VeruDrawing::vectorImage(cr, *image, 0, 0, 8, 8, Rgba{0, 0, 1, 0.5});
        cairo_destroy(cr);
    });
    // Pixel (4, 4) lies inside both shapes; premultiplied blue at half opacity.
    const size_t at = (4 * 8 + 4) * 4;
    EXPECT_NEAR(pixels[at + 3], 128, 1) << "alpha";
    EXPECT_NEAR(pixels[at + 0], 128, 1) << "blue (B in BGRA)";
    EXPECT_EQ(pixels[at + 2], 0) << "no red: the white stroke takes the one colour";
}

// The brand mark keeps its own colours: its gradient card at the corners' inside,
// the white ring on top, nothing outside the rounded card.
TEST(VeruVectorPaintable, TheBrandMarkDrawsInItsOwnPaintAtAnySize) {
    VeruStyleProvider::install();  // registers the design resources
    auto mark = VeruVectorPaintable::fromResource("/io/quarn/Browser/brand/BrandMark.svg");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->get_intrinsic_width(), 128);
    for (int scale : {1, 2}) {
        const int side = 58;
        const auto pixels = painted(side, side, scale, [&](GtkSnapshot* s) {
            gdk_paintable_snapshot(GDK_PAINTABLE(mark->gobj()), GDK_SNAPSHOT(s), side, side);
        });
        const int stride = side * scale * 4;
        auto pixel = [&](double x, double y) {
            const size_t at = size_t(int(y * scale)) * stride + size_t(int(x * scale)) * 4;
            return std::array<int, 4>{pixels[at + 2], pixels[at + 1], pixels[at], pixels[at + 3]};  // r g b a
        };
        EXPECT_EQ(pixel(1, 1)[3], 0) << "outside the rounded card, scale " << scale;
        const auto topLeft = pixel(10, 14);  // inside the card near its blue start
        EXPECT_EQ(topLeft[3], 255);
        EXPECT_GT(topLeft[2], topLeft[0]) << "blue more than red";
        const auto ring = pixel(29 - 30 * 58.0 / 128, 27);  // on the ring's left side, white
        EXPECT_GT(ring[0], 240);
        EXPECT_GT(ring[1], 240);
        const auto bottomRight = pixel(48, 44);  // the violet end of the gradient
        EXPECT_GT(bottomRight[0], topLeft[0]) << "redder towards violet";
    }
}

// The spinner turns with the clock only while it spins and is on screen, stands
// still under reduced motion, and draws nothing once stopped.
TEST(VeruProgressIndicator, TheSpinnerTurnsOnlyWhileSpinningAndShown) {
    auto* spinner = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::spinner, 2);
    auto* still = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::spinner, 2);
    VeruEnvironment::overridePolicy(*still, MotionPolicy{.reduceMotion = true});
    Gtk::Box box(Gtk::Orientation::HORIZONTAL, 4);
    box.append(*spinner);
    box.append(*still);
    Gtk::Window window;
    window.set_child(box);
    EXPECT_FALSE(spinner->isSliding()) << "not shown yet";
    window.present();
    ASSERT_TRUE(waitForFrame(*spinner));
    EXPECT_EQ(spinner->get_width(), 16) << "a spinner's natural size";
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_TRUE(spinner->isSliding());
    EXPECT_FALSE(still->isSliding()) << "reduced motion";
    EXPECT_EQ(spinner->accessibleLabel(), "Loading");

    auto draw = [](VeruProgressIndicator& w) {
        return painted(16, 16, 1, [&](GtkSnapshot* s) { GTK_WIDGET_GET_CLASS(w.gobj())->snapshot(GTK_WIDGET(w.gobj()), s); });
    };
    auto inked = [](const std::vector<uint8_t>& p) { return std::count_if(p.begin(), p.end(), [](uint8_t v) { return v; }); };
    EXPECT_GT(inked(draw(*still)), 0) << "a still arc";
    // The still arc stands at the top: ink above the centre on the middle column, none below.
    const auto stillPixels = draw(*still);
    EXPECT_GT(stillPixels[(1 * 16 + 8) * 4 + 3], stillPixels[(14 * 16 + 8) * 4 + 3]);

    spinner->setSpinning(false);
    EXPECT_FALSE(spinner->isSliding());
    EXPECT_EQ(inked(draw(*spinner)), 0) << "stopped: nothing drawn";
    spinner->setSpinning(true);
    EXPECT_TRUE(spinner->isSliding());
    spinner->set_visible(false);
    EXPECT_FALSE(spinner->isSliding()) << "hidden";
    spinner->set_visible(true);
    ASSERT_TRUE(waitForFrame(*spinner));
    EXPECT_TRUE(spinner->isSliding());
    window.destroy();
}

bool svgDecoderMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("librsvg") != std::string::npos || line.find("pixbufloader-svg") != std::string::npos) return true;
    return false;
}

class SvgFreeWindowGui : public test::LiveWindowFixture {};

// A browser window (sidebar, start page, toolbars) that loads two pages in two
// tabs decodes no SVG: the decoder library is never mapped into the process.
TEST_F(SvgFreeWindowGui, AWindowWithTwoLoadedTabsMapsNoSvgDecoder) {
    if (svgDecoderMapped()) {
        // An earlier test in this process decoded one; ask a fresh process.
        ASSERT_FALSE(test::inFreshProcess()) << "mapped before the test began";
        test::runCurrentTestInFreshProcess();
        return;
    }
    serve("/one", "<html><head><title>One</title></head><body>one</body></html>");
    serve("/two", "<html><head><title>Two</title></head><body>two</body></html>");
    auto window = openWindow();
    ASSERT_TRUE(window);
    auto state = window->state();
    state->openTab(std::nullopt, true, nullptr, nullptr);  // the start page
    ASSERT_TRUE(waitForFrame(window->window()));
    ASSERT_TRUE(openPage(*window, "/one"));
    ASSERT_TRUE(openPage(*window, "/two"));
    ASSERT_TRUE(waitForFrame(window->window()));
    state->selectTab(state->tabs().front());
    ASSERT_TRUE(waitForFrame(window->window()));
    EXPECT_FALSE(svgDecoderMapped());
}

}  // namespace
