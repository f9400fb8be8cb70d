/*
 * Checks the painter in two ways: by the numbers it computes for glows, sheen, stars and palette,
 * and by the pixels it leaves on small cairo surfaces. A look, made of theme, colour scheme and
 * private flag, goes in together with a size and a time. Most tests use time zero, where positions
 * can be worked out by hand, and then paint the same look and read pixels where the numbers say
 * the light should be. Pixel checks allow a tolerance because the surface holds only 8 bits per
 * channel.
 */
#include "design/AmbientPainter.hpp"
#include "design/Veru.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quarn {
namespace {

using Look = AmbientPainter::Look;

// A small ARGB32 surface to paint on, read back pixel by pixel.
class Canvas {
public:
    // A new image surface starts fully clear, so whatever a test reads back was painted by it.
    Canvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {}
    ~Canvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    cairo_t* cr() { return cr_; }
    // Straight (not premultiplied) components of one pixel, 0 … 1.
    Rgba at(int x, int y) {
        // Drawing may still be pending; cairo requires a flush before the pixel memory is read
        // directly.
        cairo_surface_flush(surface_);
        // The stride is in bytes and may exceed four times the width, so the row is found by bytes
        // and only then read as 32-bit pixels.
        const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
        // ARGB32 is one native-endian word with alpha in the top byte, then red, green and blue,
        // each multiplied by alpha.
        const double a = ((p >> 24) & 0xFF) / 255.0;
        // A clear pixel has no colour to recover, and dividing by its alpha would give NaN.
        if (a == 0) return {0, 0, 0, 0};
        // White at opacity 0.25 is stored as 64 in each channel: alpha is 64/255, and red is
        // 64/255 divided by that, so 1.
        return {((p >> 16) & 0xFF) / 255.0 / a, ((p >> 8) & 0xFF) / 255.0 / a, (p & 0xFF) / 255.0 / a, a};
    }

private:
    // Must stay declared before the context, whose initialiser uses it.
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// The tolerance is on the 0 … 1 scale, so 2.0 / 255 allows two steps of an 8-bit channel.
void expectColor(const Rgba& actual, const Rgba& expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.red, expected.red, tolerance) << what;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << what;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << what;
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance) << what;
}

TEST(AmbientPainter, StarsComeFromTheSeededGeneratorOncePerProcess) {
    const auto& stars = AmbientPainter::stars();
    ASSERT_EQ(stars.size(), 150u);
    // Addresses are compared, not contents: a second call must return the same object.
    EXPECT_EQ(&stars, &AmbientPainter::stars()) << "made once, shared";
    const struct {
        double x, y, size, phase, speed;
        int layer;
    } expected[] = {
        {0.176933, 0.234691, 0.308579, 3.961789, 0.998087, 0},
        {0.155802, 0.720272, 0.003029, 4.443934, 0.252321, 1},
    };
    // Two stars pin down the order in which the generator's values are used. The literals have six
    // decimals, hence the tolerance of 1e-6.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(stars[i].x, expected[i].x, 1e-6) << i;
        EXPECT_NEAR(stars[i].y, expected[i].y, 1e-6) << i;
        EXPECT_NEAR(stars[i].size, expected[i].size, 1e-6) << i;
        EXPECT_NEAR(stars[i].phase, expected[i].phase, 1e-6) << i;
        EXPECT_NEAR(stars[i].speed, expected[i].speed, 1e-6) << i;
        EXPECT_EQ(stars[i].layer, expected[i].layer) << i;
    }
    EXPECT_EQ(stars[149].layer, 2);
}

TEST(AmbientPainter, AuroraGlowsAtTimeZero) {
    const double w = 400, h = 200;
    const auto glows = AmbientPainter::glows({AmbientTheme::aurora, ColorScheme::light, false}, w, h, 0);
    ASSERT_EQ(glows.size(), 3u);
    // 0.28 of 400 is 112, and 0.14 of 200 is 28.
    EXPECT_DOUBLE_EQ(glows[0].centerX, 0.28 * w);
    EXPECT_DOUBLE_EQ(glows[0].centerY, 0.14 * h);
    // This glow's sine has an offset of 2, which remains at time zero: 0.55 + 0.14 × 0.909 is
    // about 0.677, so x is about 271.
    EXPECT_DOUBLE_EQ(glows[2].centerX, (0.55 + 0.14 * std::sin(2.0)) * w);
    EXPECT_DOUBLE_EQ(glows[2].centerY, 0.97 * h);
    // The larger side is the width here: 0.52 × 400 = 208.
    EXPECT_DOUBLE_EQ(glows[0].radius, 0.52 * w);  // of the larger side
    EXPECT_DOUBLE_EQ(glows[0].opacity, 0.2);
    EXPECT_DOUBLE_EQ(AmbientPainter::glows({AmbientTheme::aurora, ColorScheme::dark, false}, w, h, 0)[0].opacity, 0.3);

    // Painted: the brightest violet sits at glow 1's centre, fading outwards.
    Canvas canvas(100, 50);
    AmbientPainter::paintField(canvas.cr(), 100, 50, 0, {AmbientTheme::aurora, ColorScheme::light, false});
    // The first glow's centre on this canvas: 0.28 × 100 = 28 and 0.14 × 50 = 7.
    const Rgba centre = canvas.at(28, 7);
    EXPECT_GT(centre.alpha, 0.15);
    EXPECT_GT(centre.blue, centre.green) << "violet and blue, not grey";
    // 33 rows lower with a radius of 52, so about 0.63 of the way out, past the gradient's middle
    // stop.
    EXPECT_LT(canvas.at(28, 40).alpha, centre.alpha);
}

// Each glow is an ellipse s times as wide as high filled with a radial
// gradient of c at o, c at 0.35 o and clear. The painter enlarges a small
// image of that gradient instead of evaluating it per pixel: the field must
// still match the gradients themselves, pixel for pixel, within a few 255ths.
TEST(AmbientPainter, TheFieldMatchesTheGlowsGradients) {
    const int w = 120, h = 68;
    for (const Look& look : {Look{AmbientTheme::aurora, ColorScheme::dark, false},
                             Look{AmbientTheme::liquid, ColorScheme::light, true},
                             Look{AmbientTheme::cosmos, ColorScheme::light, false}}) {
        // A large time moves the glows away from their places at time zero. Both canvases must get
        // the same value.
        const double time = 8.1e8;
        Canvas painted(w, h), reference(w, h);
        AmbientPainter::paintField(painted.cr(), w, h, time, look);
        cairo_t* cr = reference.cr();
        for (const auto& glow : AmbientPainter::glows(look, w, h, time)) {
            cairo_save(cr);
            cairo_translate(cr, glow.centerX, glow.centerY);
            // The circle is drawn around the origin in stretched coordinates, which turns it and
            // its gradient into the ellipse. The restore below undoes this before the next glow.
            cairo_scale(cr, glow.stretch, 1);
            cairo_pattern_t* pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, glow.radius);
            const Rgba& c = glow.color;
            cairo_pattern_add_color_stop_rgba(pattern, 0, c.red, c.green, c.blue, glow.opacity);
            cairo_pattern_add_color_stop_rgba(pattern, 0.5, c.red, c.green, c.blue, 0.35 * glow.opacity);
            cairo_pattern_add_color_stop_rgba(pattern, 1, c.red, c.green, c.blue, 0);
            cairo_set_source(cr, pattern);
            cairo_arc(cr, 0, 0, glow.radius, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_pattern_destroy(pattern);
            cairo_restore(cr);
        }
        // The field includes the sheen, so the reference needs it too, on top of the glows. It is
        // painted by the same function on both sides, so only the glows are compared
        // independently.
        if (auto band = AmbientPainter::sheen(look, w, h, time)) AmbientPainter::paintSheen(cr, w, *band);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba a = painted.at(x, y), b = reference.at(x, y);
                // Premultiplied, as stored: straight colours of nearly clear pixels mean little.
                for (auto [u, v] : {std::pair{a.red * a.alpha, b.red * b.alpha}, {a.green * a.alpha, b.green * b.alpha},
                                    {a.blue * a.alpha, b.blue * b.alpha}, {a.alpha, b.alpha}})
                    worst = std::max(worst, int(std::lround(std::abs(u - v) * 255)));
            }
        // The worst difference of any channel in any pixel, in 255ths: one bad pixel is enough to
        // fail.
        EXPECT_LE(worst, 4) << enumText(look.theme);
    }
}

TEST(AmbientPainter, PrivateWindowsTurnTheSecondHuePurple) {
    const Rgba purple{0.62, 0.3, 0.95};
    // Only index 1 is compared across the two palettes; glows that use another hue keep it, as the
    // violet check on the liquid theme shows.
    EXPECT_EQ(AmbientPainter::palette(false)[1], Veru::blue);
    EXPECT_EQ(AmbientPainter::palette(true)[1], purple);
    const auto aurora = AmbientPainter::glows({AmbientTheme::aurora, ColorScheme::light, true}, 100, 100, 0);
    EXPECT_EQ(aurora[1].color, purple);
    const auto liquid = AmbientPainter::glows({AmbientTheme::liquid, ColorScheme::light, true}, 100, 100, 0);
    ASSERT_EQ(liquid.size(), 5u);
    EXPECT_EQ(liquid[0].color, purple);
    EXPECT_EQ(liquid[4].color, purple);
    EXPECT_EQ(liquid[2].color, Veru::violet);
    // Obsidian and cosmos use no p1: the same in private and normal windows.
    for (AmbientTheme theme : {AmbientTheme::obsidian, AmbientTheme::cosmos}) {
        const auto normal = AmbientPainter::glows({theme, ColorScheme::light, false}, 100, 100, 0);
        const auto hidden = AmbientPainter::glows({theme, ColorScheme::light, true}, 100, 100, 0);
        // Equal sizes are asserted first because the loop indexes both lists by one count.
        ASSERT_EQ(normal.size(), hidden.size());
        for (size_t i = 0; i < normal.size(); ++i) EXPECT_EQ(normal[i].color, hidden[i].color);
    }

    // Painted at blob 0's centre, the purple shows through.
    const Look look{AmbientTheme::liquid, ColorScheme::light, true};
    const auto blob = AmbientPainter::glows(look, 80, 80, 0)[0];
    Canvas canvas(80, 80);
    AmbientPainter::paintField(canvas.cr(), 80, 80, 0, look);
    // Other blobs may overlap this point, so the exact colour is not checked, only that red
    // clearly exceeds green. In the purple itself they are 0.62 and 0.3.
    const Rgba p = canvas.at(int(blob.centerX), int(blob.centerY));
    EXPECT_GT(p.red, p.green + 0.1) << "purple, not blue";
}

TEST(AmbientPainter, LiquidSheenIsBrightInLightAndFaintInDark) {
    const struct {
        ColorScheme scheme;
        AmbientTheme theme;
        double opacity;
    } cases[] = {
        {ColorScheme::light, AmbientTheme::liquid, 0.25},
        {ColorScheme::dark, AmbientTheme::liquid, 0.035},
    };
    for (const auto& c : cases) {
        const auto sheen = AmbientPainter::sheen({c.theme, c.scheme, false}, 100, 200, 0);
        ASSERT_TRUE(sheen);
        EXPECT_DOUBLE_EQ(sheen->opacity, c.opacity);
        EXPECT_DOUBLE_EQ(sheen->centerY, 100);  // 0.5 h at T = 0
        EXPECT_DOUBLE_EQ(sheen->halfHeight, 36);
    }
    // A theme without a band gives an empty optional, which callers must test before painting.
    EXPECT_FALSE(AmbientPainter::sheen({AmbientTheme::aurora, ColorScheme::light, false}, 100, 200, 0));

    // Painted: white at the band's centre line, clear at its edges and beyond.
    Canvas canvas(100, 200);
    const auto band = *AmbientPainter::sheen({AmbientTheme::liquid, ColorScheme::light, false}, 100, 200, 0);
    AmbientPainter::paintSheen(canvas.cr(), 100, band);
    // Row 100 is the centre line, where the band has its full opacity of 0.25.
    expectColor(canvas.at(50, 100), Rgba::white(1, 0.25), 2.0 / 255, "centre");
    // The upper edge: centre 100 less half height 36 is row 64, where the band has faded to almost
    // nothing.
    EXPECT_LT(canvas.at(50, 64).alpha, 2.0 / 255);
    // Row 20 lies outside the band, so it must be untouched and exactly 0.
    EXPECT_EQ(canvas.at(50, 20).alpha, 0);
}

TEST(AmbientPainter, MinimalIsTheBackgroundOnly) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Look look{AmbientTheme::minimal, scheme, false};
        EXPECT_TRUE(AmbientPainter::glows(look, 40, 40, 0).empty());
        Canvas canvas(40, 40);
        // Paints the whole frame, so an unwanted glow or star would show up as a pixel that
        // differs from the background.
        AmbientPainter::paintFrame(canvas.cr(), 40, 40, 0, look);
        const Rgba expected = Veru::background.resolve(scheme);
        for (auto [x, y] : {std::pair{0, 0}, {20, 20}, {39, 39}, {5, 35}})
            expectColor(canvas.at(x, y), expected, 1.0 / 255, "minimal pixel");
    }
    // Dark minimal is sRGB (0.078, 0.086, 0.11).
    EXPECT_EQ(Veru::background.resolve(ColorScheme::dark), (Rgba{0.078, 0.086, 0.11}));
}

TEST(AmbientPainter, StarsShineAtTheirPlacesAtTimeZeroAndDriftRight) {
    const auto& star = AmbientPainter::stars()[0];
    const int width = 400, height = 300;
    // Black is laid down first. All pixels are then opaque, and the red channel reads directly as
    // the opacity of a white star.
    auto paint = [&](Canvas& canvas, double time) {
        cairo_t* cr = canvas.cr();
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        AmbientPainter::paintStars(cr, width, height, time);
    };
    Canvas still(width, height);
    paint(still, 0);
    // Star 0 falls on pixel (70, 70): 0.176933 × 400 = 70.8 and 0.234691 × 300 = 70.4, both cut
    // down.
    const int x = int(star.x * width), y = int(star.y * height);
    // Size gives 0.404 and the twinkle 0.55 − 0.45 × 0.731 = 0.221, so about 0.089. That is just
    // more than the tolerance below, so a pixel left black would still fail.
    const double opacity = (0.25 + 0.5 * star.size) * (0.55 + 0.45 * std::sin(star.phase));
    // White over black: the pixel's level is the star's opacity (the disc covers its centre pixel).
    EXPECT_NEAR(still.at(x, y).red, opacity, 0.08);

    // Layer 0 drifts 0.0016 × T of the width: at T = 100, 0.16 of it.
    Canvas later(width, height);
    paint(later, 100);
    // 0.177 + 0.16 = 0.337, so column 134. The fmod wraps a star that leaves at the right back to
    // the left edge.
    const int driftedX = int(std::fmod(star.x + 0.16, 1.0) * width);
    // The twinkle has moved on too, so only some light is required here.
    EXPECT_GT(later.at(driftedX, y).red, 0.05);
}

TEST(AmbientPainter, DarkThemesStandOnTheirOwnBase) {
    Canvas obsidian(10, 100);
    // The light scheme is passed on purpose: these themes keep their dark base regardless of it.
    AmbientPainter::paintBase(obsidian.cr(), 10, 100, {AmbientTheme::obsidian, ColorScheme::light, false});
    expectColor(obsidian.at(5, 0), Veru::obsidian, 2.0 / 255, "obsidian top");
    // Row 99 is the last of 100, so its centre lies just short of the gradient's end; the
    // tolerance covers that.
    expectColor(obsidian.at(5, 99), {0.047, 0.051, 0.071}, 2.0 / 255, "obsidian bottom");
    Canvas cosmos(10, 100);
    AmbientPainter::paintBase(cosmos.cr(), 10, 100, {AmbientTheme::cosmos, ColorScheme::light, false});
    expectColor(cosmos.at(5, 0), {0.012, 0.016, 0.039}, 2.0 / 255, "cosmos top");
}

}  // namespace
}  // namespace quarn
