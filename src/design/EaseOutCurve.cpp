#include "design/EaseOutCurve.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {

// Control points (x1, y1) = (0, 0) and (x2, y2) = (0.58, 1).
constexpr double x2 = 0.58;

// Bézier component with first control value 0 and second c: 3(1-s)s²c + s³.
double bezier(double s, double c) { return 3 * (1 - s) * s * s * c + s * s * s; }
double bezierSlope(double s, double c) { return 6 * (1 - s) * s * c - 3 * s * s * c + 3 * s * s; }

// The curve parameter s whose x equals t (x is increasing in s).
double parameterFor(double t) {
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double dx = bezierSlope(s, x2);
        if (std::fabs(dx) < 1e-9) break;
        const double next = s - (bezier(s, x2) - t) / dx;
        if (next < 0 || next > 1) break;
        s = next;
    }
    if (std::fabs(bezier(s, x2) - t) < 1e-9) return s;
    double lo = 0, hi = 1;  // bisection when Newton wanders off
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        (bezier(s, x2) < t ? lo : hi) = s;
    }
    return s;
}

}  // namespace

double EaseOutCurve::value(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double s = parameterFor(t);
    // y(s) with control values y1 = 0, y2 = 1: 3(1-s)s² + s³.
    return bezier(s, 1.0);
}

double EaseOutCurve::slope(double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (t < 1e-9) return 1.0 / x2;  // the limit of (dy/ds) / (dx/ds) as s → 0
    const double s = parameterFor(t);
    const double dx = bezierSlope(s, x2);
    const double dy = bezierSlope(s, 1.0);
    if (dx < 1e-9) return dy > 0 ? 1e9 : 0;
    return dy / dx;
}

}  // namespace quarn
