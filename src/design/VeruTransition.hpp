#pragma once

namespace quarn {

// How a view enters and leaves: the look of its removed state, from which it comes
// in and towards which it goes out. Progress 1 is in place, 0 is removed.
struct VeruTransition {
    enum class Edge { none, leading, trailing, top, bottom };

    bool fades = false;         // opacity follows progress
    Edge moveFrom = Edge::none; // slides in from this edge by its own size
    double offsetX = 0;         // extra offset of the removed state, in pixels
    double offsetY = 0;
    double scale = 1;           // scale of the removed state
    double anchorX = 0.5;       // scale anchor, a unit point of the view
    double anchorY = 0.5;

    static VeruTransition identity() { return {}; }
    static VeruTransition opacity() { return {.fades = true}; }
    static VeruTransition moveAndFade(Edge edge) { return {.fades = true, .moveFrom = edge}; }

    struct Frame {
        double opacity = 1;
        double translateX = 0;
        double translateY = 0;
        double scale = 1;
        double anchorX = 0.5;
        double anchorY = 0.5;
    };

    // The look at `progress` for a view of width × height. Springs may overshoot:
    // opacity is kept within 0 … 1, geometry follows the overshoot.
    Frame frameAt(double progress, double width, double height, bool rightToLeft = false) const;

    friend bool operator==(const VeruTransition&, const VeruTransition&) = default;
};

}  // namespace quarn
