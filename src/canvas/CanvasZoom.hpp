#pragma once

#include "design/VeruViewport.hpp"

#include <string>

namespace quarn {

// The zoom rules of the board surface: steps, Ctrl-scroll, pinch and the label.
struct CanvasZoom {
    static constexpr double kMinScale = 0.2;
    static constexpr double kMaxScale = 3;
    static constexpr double kZoomOutFactor = 0.8;
    static constexpr double kZoomInFactor = 1.25;
    // Group chips are shown, and group frames take the pointer, only above this.
    static constexpr double kChipMinScale = 0.45;

    // Scales by `factor` within the limits, keeping the canvas point at the
    // surface's centre in place. A gesture's base values are left alone.
    static void step(VeruViewport& viewport, double factor);
    // A Ctrl-scroll: zooms in by 1.05 for a positive vertical delta, else out by 0.95.
    static void commandScroll(VeruViewport& viewport, double dy);
    // A pinch about the surface's centre.
    static void pinch(VeruViewport& viewport, double magnification);

    // The scale in per cent, rounded half away from zero: "100 %".
    static std::string label(double scale);
    static bool showsGroupChips(double scale) { return scale > kChipMinScale; }
};

}  // namespace quarn
