#pragma once

#include "design/AmbientTheme.hpp"
#include "design/ColorScheme.hpp"
#include "design/Rgba.hpp"

#include <array>
#include <optional>
#include <vector>

// Cairo's own declarations, repeated so that readers of this header need not
// see Cairo's headers.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace quarn {

// Draws the pictures of the ambient backgrounds with Cairo. Every picture is a
// pure function of the size, the time T (seconds; 0 for a still picture), the
// theme, the colour scheme and whether the window is private. The field is
// meant for a canvas a quarter of the view's width and height, enlarged four
// times by its view, which softens it; the stars for the full view.
// Main thread only (the star list is made on first use).
class AmbientPainter {
public:
    struct Look {
        AmbientTheme theme = AmbientTheme::aurora;
        ColorScheme scheme = ColorScheme::light;
        bool isPrivate = false;
    };

    struct Star {
        double x = 0;  // fractions of the width and height
        double y = 0;
        double size = 0;   // 0 … 1
        double phase = 0;  // radians
        double speed = 0;  // 0 … 1
        int layer = 0;     // 0, 1 or 2: depth, 2 the nearest
    };

    // A soft elliptic light: centre, horizontal stretch and radius in canvas points.
    struct Glow {
        Rgba color;
        double opacity = 0;
        double centerX = 0;
        double centerY = 0;
        double stretch = 1;
        double radius = 0;
    };

    // The band of light across liquid: white at `opacity` at centerY, clear
    // `halfHeight` above and below.
    struct Sheen {
        double centerY = 0;
        double halfHeight = 0;
        double opacity = 0;
    };

    static constexpr size_t kStarCount = 150;

    // The one sky of every cosmos background, made once per process from a seeded generator.
    static const std::vector<Star>& stars();

    // The palette hues p0, p1, p2 (p1 turns purple in a private window).
    static std::array<Rgba, 3> palette(bool isPrivate);

    // The glows of the field in drawing order, for a w × h field canvas.
    static std::vector<Glow> glows(const Look& look, double w, double h, double time);
    // Liquid's sheen; none for the other themes.
    static std::optional<Sheen> sheen(const Look& look, double w, double h, double time);

    // The base under the picture, filling width × height.
    static void paintBase(cairo_t* cr, double width, double height, const Look& look);
    // The field of glows (and liquid's sheen) on a w × h canvas.
    static void paintField(cairo_t* cr, double w, double h, double time, const Look& look);
    // The sheen band across a canvas `w` wide.
    static void paintSheen(cairo_t* cr, double w, const Sheen& sheen);
    // The stars of cosmos on the full view.
    static void paintStars(cairo_t* cr, double width, double height, double time);
    // A whole frame as the view shows it: the base, the field drawn at a
    // quarter of the size and enlarged, and the stars of cosmos.
    static void paintFrame(cairo_t* cr, int width, int height, double time, const Look& look);

    // A new ARGB32 surface of the field at a quarter of width and height (at
    // least one pixel each way). The caller destroys it.
    static cairo_surface_t* renderField(int width, int height, double time, const Look& look);
};

}  // namespace quarn
