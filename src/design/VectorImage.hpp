#pragma once

#include "design/Rgba.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// A drawing read from the small SVG vocabulary our own symbols and brand mark are
// written in: <svg viewBox>, <line>, <polyline>, <polygon>, <circle>, <ellipse>,
// <rect> (with rounded corners) and <path>, painted with fill, fill-rule, stroke,
// stroke-width, stroke-linecap and stroke-linejoin, and linear gradients from <defs>.
// Anything outside it (transforms, groups, styles, other elements) is refused
// with a message naming it, never drawn wrong. Every outline ends up as moves,
// lines, cubic curves and closes, ready for any 2D drawing interface.
struct VectorImage {
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    struct Segment {
        enum class Kind { move, line, curve, close };
        Kind kind = Kind::move;
        // move/line: points[0]; curve: two control points, then the end.
        Point points[3] = {};
    };
    using Path = std::vector<Segment>;

    struct Gradient {
        std::string id;
        Point from{0, 0};
        Point to{1, 0};
        // Coordinates given as shares of the shape's bounding box (SVG's default).
        bool boundingBox = true;
        struct Stop {
            double offset = 0;
            Rgba color;
        };
        std::vector<Stop> stops;
    };
    struct Paint {
        enum class Kind { none, color, gradient };
        Kind kind = Kind::none;
        Rgba color;
        int gradient = -1;  // index into gradients
    };
    enum class FillRule { nonZero, evenOdd };
    enum class LineCap { butt, round, square };
    enum class LineJoin { miter, round, bevel };

    struct Shape {
        Path path;
        Paint fill;
        FillRule fillRule = FillRule::nonZero;
        Paint stroke;
        double strokeWidth = 1;
        LineCap lineCap = LineCap::butt;
        LineJoin lineJoin = LineJoin::miter;
    };

    // The viewBox: the area of user space the image shows.
    double viewX = 0;
    double viewY = 0;
    double viewWidth = 0;
    double viewHeight = 0;
    std::vector<Gradient> gradients;
    std::vector<Shape> shapes;

    static std::expected<VectorImage, std::string> parse(std::string_view svg);
    // SVG path data (M L H V C S Q T A Z, absolute and relative) as moves, lines,
    // cubic curves and closes in absolute coordinates.
    static std::expected<Path, std::string> parsePathData(std::string_view data);
};

}  // namespace quarn
