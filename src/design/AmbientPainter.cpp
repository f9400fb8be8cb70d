/*
 * Builds an ambient background in layers: a base at full size, a small transparent canvas of glows
 * enlarged over it, and stars on top. paintFrame drives this, with renderField handing the small
 * canvas to paintField. Positions come from functions of size, time and look, kept apart from the
 * drawing, so a frame needs nothing from the one before. Only the star list and the cache of glow
 * sprites outlive a frame, both filled on first use.
 */
#include "design/AmbientPainter.hpp"

#include "design/Veru.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace quarn {

namespace {

constexpr Rgba kPrivateP1{0.62, 0.3, 0.95};

// The 64-bit linear congruential generator with Knuth's MMIX constants,
// seeded with the eight letters "QRNROWSE" read big-endian, so that every
// launch draws the same sky.
class StarGenerator {
public:
    // The unsigned product wraps modulo 2^64, as the generator requires. Its low bits repeat in
    // short cycles, so 24 bits from bit 33 up are used; dividing by 2^24 - 1 makes both 0 and 1
    // possible results.
    double next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>((state_ >> 33) & 0xFFFFFF) / 16777215.0;
    }

private:
    static constexpr uint64_t seed() {
        const char text[] = "QRNROWSE";
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<uint8_t>(text[i]);
        return value;
    }
    uint64_t state_ = seed();
};

bool drawsStrong(const AmbientPainter::Look& look) { return look.scheme == ColorScheme::dark || isDark(look.theme); }

void setRgba(cairo_t* cr, const Rgba& c, double opacity = 1) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * opacity);
}

// Fills the circle of radius `radius` about (0, 0) with the glow's gradient:
// its colour at the centre, at 0.35 of its opacity half-way, clear at the rim.
void fillGlowCircle(cairo_t* cr, const Rgba& c, double opacity, double radius) {
    cairo_pattern_t* pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, radius);
    // Fade to the same hue at no opacity, so that the edge never greys.
    cairo_pattern_add_color_stop_rgba(pattern, 0, c.red, c.green, c.blue, c.alpha * opacity);
    cairo_pattern_add_color_stop_rgba(pattern, 0.5, c.red, c.green, c.blue, c.alpha * opacity * 0.35);
    cairo_pattern_add_color_stop_rgba(pattern, 1, c.red, c.green, c.blue, 0);
    cairo_set_source(cr, pattern);
    cairo_arc(cr, 0, 0, radius, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

// A glow's gradient drawn once into a small image and then enlarged with
// bilinear filtering: the gradient is smooth, so the enlarged image differs
// from a gradient drawn at full size by at most a few 255ths per channel,
// and costs a fraction of it (evaluating a radial gradient per pixel is what
// made a frame slow). Kept per colour and opacity, which are few per theme.
constexpr int kSpriteSize = 64;

// The surface belongs to the cache: callers must neither destroy it nor draw on it, as later glows
// with the same key share its pixels. Entries are never dropped, so an opacity that varied with
// time would add an image per frame.
cairo_surface_t* glowSprite(const Rgba& c, double opacity) {
    using Key = std::array<double, 5>;
    static std::map<Key, cairo_surface_t*> sprites;  // main thread only, like the painter
    const Key key{c.red, c.green, c.blue, c.alpha, opacity};
    if (auto found = sprites.find(key); found != sprites.end()) return found->second;
    cairo_surface_t* sprite = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSpriteSize, kSpriteSize);
    cairo_t* cr = cairo_create(sprite);
    cairo_translate(cr, kSpriteSize / 2.0, kSpriteSize / 2.0);
    fillGlowCircle(cr, c, opacity, kSpriteSize / 2.0);
    cairo_destroy(cr);
    sprites.emplace(key, sprite);
    return sprite;
}

void paintGlow(cairo_t* cr, const AmbientPainter::Glow& glow) {
    // Scaling by zero would put the context into cairo's error state, after which it ignores
    // further drawing.
    if (glow.radius <= 0) return;
    cairo_save(cr);
    // Cairo applies the last transform first: the sprite is centred on the origin, enlarged,
    // widened, then moved into place. With radius 96 and stretch 1.5 the 64-pixel sprite grows 3
    // times, to 192 units high and 288 wide.
    cairo_translate(cr, glow.centerX, glow.centerY);
    cairo_scale(cr, glow.stretch, 1);
    // The ellipse of radius r stretched s times: the sprite scaled to 2r.
    const double scale = 2 * glow.radius / kSpriteSize;
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -kSpriteSize / 2.0, -kSpriteSize / 2.0);
    cairo_set_source_surface(cr, glowSprite(glow.color, glow.opacity), 0, 0);
    // The filter belongs to the pattern that cairo_set_source_surface has just made, so it must be
    // set after that call.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, kSpriteSize, kSpriteSize);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

const std::vector<AmbientPainter::Star>& AmbientPainter::stars() {
    static const std::vector<Star> list = [] {
        StarGenerator generator;
        std::vector<Star> made;
        made.reserve(kStarCount);
        for (size_t j = 0; j < kStarCount; ++j) {
            Star star;
            // Each star takes five numbers in this order, so adding, dropping or swapping a call
            // gives a different sky.
            star.x = generator.next();
            star.y = generator.next();
            // Cubing favours small stars: a draw of 0.5 becomes 0.125, and only draws above about
            // 0.8 pass half size.
            star.size = std::pow(generator.next(), 3);
            star.phase = generator.next() * 6.28;
            star.speed = generator.next();
            star.layer = static_cast<int>(j % 3);
            made.push_back(star);
        }
        return made;
    }();
    return list;
}

std::array<Rgba, 3> AmbientPainter::palette(bool isPrivate) {
    return {Veru::violet, isPrivate ? kPrivateP1 : Veru::blue, Veru::cyan};
}

std::vector<AmbientPainter::Glow> AmbientPainter::glows(const Look& look, double w, double h, double time) {
    const auto [p0, p1, p2] = palette(look.isPrivate);
    const double m = std::max(w, h);
    switch (look.theme) {
        case AmbientTheme::obsidian:
            // On a 400 × 300 canvas this light is centred above the top edge at (200, -30) with
            // radius 220, so only its lower part shows, fading out at y = 190.
            return {{Rgba::white(1), 0.055, 0.5 * w, -0.1 * h, 1.3, 0.55 * w},
                    {p0, 0.1, 0.92 * w, 1.02 * h, 1, 0.45 * w}};
        case AmbientTheme::aurora: {
            // Slows time down: the first glow's sideways swing, sin(1.3 t), takes about 107
            // seconds. The differing factors keep the three glows from moving in step.
            const double t = 0.045 * time;
            const double i = drawsStrong(look) ? 0.3 : 0.2;
            return {
                {p0, i, (0.28 + 0.1 * std::sin(1.3 * t)) * w, (0.08 + 0.06 * std::cos(t)) * h, 1.5, 0.52 * m},
                {p1, 0.9 * i, (0.72 + 0.09 * std::cos(0.9 * t + 1)) * w, (0.16 + 0.07 * std::sin(1.1 * t)) * h, 1.4,
                 0.46 * m},
                {p2, 0.55 * i, (0.55 + 0.14 * std::sin(0.7 * t + 2)) * w, (0.92 + 0.05 * std::cos(1.2 * t)) * h, 1.6,
                 0.42 * m},
            };
        }
        case AmbientTheme::liquid: {
            const double t = 0.07 * time;
            const double i = drawsStrong(look) ? 0.24 : 0.16;
            const Rgba colors[5] = {p1, p2, p0, p2, p1};
            std::vector<Glow> blobs;
            for (int k = 0; k < 5; ++k) {
                // About a fifth of a full turn per blob, which spreads them out. The stretch stays
                // within 0.7 to 1.7 and the radius within 0.25 to 0.35 of the longer side, so no
                // blob shrinks to nothing.
                const double phi = 1.257 * k;
                blobs.push_back({colors[k], k % 2 == 0 ? i : 0.7 * i,
                                 (0.5 + 0.38 * std::sin((0.6 + 0.11 * k) * t + phi)) * w,
                                 (0.5 + 0.36 * std::cos(1.7 * phi + (0.5 + 0.07 * k) * t)) * h,
                                 1.2 + 0.5 * std::sin(phi + 0.8 * t), (0.3 + 0.05 * std::sin(t + phi)) * m});
            }
            return blobs;
        }
        case AmbientTheme::cosmos:
            return {{p0, 0.2, 0.22 * w, 0.25 * h, 1.4, 0.5 * m}, {p2, 0.11, 0.85 * w, 0.75 * h, 1.3, 0.45 * m}};
        case AmbientTheme::minimal: return {};
    }
    return {};
}

std::optional<AmbientPainter::Sheen> AmbientPainter::sheen(const Look& look, double, double h, double time) {
    if (look.theme != AmbientTheme::liquid) return std::nullopt;
    const double t = 0.07 * time;
    // The centre sways between 0.05 and 0.95 of the height. At time 0 on a canvas 200 high it is
    // 100 with a half-height of 36, so the band covers 64 to 136.
    return Sheen{(0.5 + 0.45 * std::sin(0.35 * t)) * h, 0.18 * h, drawsStrong(look) ? 0.035 : 0.25};
}

void AmbientPainter::paintBase(cairo_t* cr, double width, double height, const Look& look) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    // These two themes ignore the colour scheme and use their own dark gradient.
    if (look.theme == AmbientTheme::obsidian || look.theme == AmbientTheme::cosmos) {
        cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, 0, height);
        auto stop = [&](double at, const Rgba& c) {
            cairo_pattern_add_color_stop_rgba(pattern, at, c.red, c.green, c.blue, c.alpha);
        };
        if (look.theme == AmbientTheme::obsidian) {
            stop(0, Veru::obsidian);
            stop(1, {0.047, 0.051, 0.071});
        } else {
            stop(0, {0.012, 0.016, 0.039});
            stop(0.5, Veru::midnight.opacity(0.9));
            stop(1, {0.02, 0.024, 0.055});
        }
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    } else {
        setRgba(cr, Veru::background.resolve(look.scheme));
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void AmbientPainter::paintField(cairo_t* cr, double w, double h, double time, const Look& look) {
    for (const Glow& glow : glows(look, w, h, time)) paintGlow(cr, glow);
    if (auto band = sheen(look, w, h, time)) paintSheen(cr, w, *band);
}

void AmbientPainter::paintSheen(cairo_t* cr, double w, const Sheen& sheen) {
    const double top = sheen.centerY - sheen.halfHeight;
    const double bottom = sheen.centerY + sheen.halfHeight;
    cairo_save(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, top, 0, bottom);
    cairo_pattern_add_color_stop_rgba(pattern, 0, 1, 1, 1, 0);
    cairo_pattern_add_color_stop_rgba(pattern, 0.5, 1, 1, 1, sheen.opacity);
    cairo_pattern_add_color_stop_rgba(pattern, 1, 1, 1, 1, 0);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, 0, top, w, bottom - top);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

void AmbientPainter::paintStars(cairo_t* cr, double width, double height, double time) {
    cairo_save(cr);
    for (const Star& star : stars()) {
        const double layer = star.layer + 1;
        // The nearest layer moves 0.0048 of the width per second and crosses the view in about 208
        // seconds, the farthest in 625. fmod brings a star that leaves on the right back in on the
        // left.
        double drifted = std::fmod(star.x + 0.0016 * time * layer, 1.0);
        // fmod keeps the sign of its first argument, so a negative time would otherwise place
        // stars left of the view.
        if (drifted < 0) drifted += 1;
        const double twinkle = std::sin((star.speed + 0.5) * time + star.phase);
        const double radius = (0.6 + 0.22 * layer) * (0.5 + 1.1 * star.size);
        // The twinkle factor runs from 0.1 to 1, so a star dims but never goes out.
        cairo_set_source_rgba(cr, 1, 1, 1, (0.25 + 0.5 * star.size) * (0.55 + 0.45 * twinkle));
        cairo_arc(cr, drifted * width, star.y * height, radius, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

cairo_surface_t* AmbientPainter::renderField(int width, int height, double time, const Look& look) {
    // Whole division drops the remainder, 1003 becoming 250, and a width under 4 gives 1 rather
    // than an empty surface.
    const int w = std::max(1, width / 4);
    const int h = std::max(1, height / 4);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    paintField(cr, w, h, time, look);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

void AmbientPainter::paintFrame(cairo_t* cr, int width, int height, double time, const Look& look) {
    paintBase(cr, width, height, look);
    if (look.theme == AmbientTheme::minimal) return;
    cairo_surface_t* field = renderField(width, height, time, look);
    cairo_save(cr);
    // The ratio is taken from the surface's real size, not fixed at 4: a view 1003 wide has a
    // field of 250 and needs 4.012 to reach its right edge.
    cairo_scale(cr, double(width) / cairo_image_surface_get_width(field),
                double(height) / cairo_image_surface_get_height(field));
    cairo_set_source_surface(cr, field, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(field);
    // Drawn after the enlargement and at full size, so the small stars stay sharp.
    if (look.theme == AmbientTheme::cosmos) paintStars(cr, width, height, time);
}

}  // namespace quarn
