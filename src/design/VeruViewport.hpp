#pragma once

#include <optional>

namespace quarn {

// The view transform of a zoomable, pannable screen. The base fields hold scale and
// offset at the start of the current pinch gesture; they are present together, and
// only during a gesture.
struct VeruViewport {
    struct Size {
        double width = 0;
        double height = 0;
        friend constexpr bool operator==(const Size&, const Size&) = default;
    };
    struct Point {
        double x = 0;
        double y = 0;
    };

    double scale = 1;
    Size offset;
    std::optional<double> baseScale;
    std::optional<Size> baseOffset;

    // Zooms to `magnification` × the scale at the gesture's start, kept within
    // [minScale, maxScale], so that `anchor` stays where it is.
    void pinch(double magnification, Point anchor, double minScale, double maxScale);
    // Ends the gesture: the next pinch starts from the current scale.
    void endGesture();

    friend bool operator==(const VeruViewport&, const VeruViewport&) = default;
};

}  // namespace quarn
