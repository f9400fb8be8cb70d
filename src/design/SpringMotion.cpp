/*
 * Evaluates a damped spring at any time directly from its starting state, without stepping.
 * displacement and velocity split into the same three cases, below, at and above a damping
 * fraction of 1. Each velocity branch is the time derivative of the matching displacement branch,
 * so a change to one needs the same change in the other. response must not be zero, since the
 * frequency divides by it.
 */
#include "design/SpringMotion.hpp"

#include <cmath>
#include <numbers>

namespace quarn {

double SpringMotion::angularFrequency() const { return 2 * std::numbers::pi / response; }
double SpringMotion::stiffness() const { return angularFrequency() * angularFrequency(); }
double SpringMotion::damping() const { return 2 * dampingFraction * angularFrequency(); }

double SpringMotion::displacement(double x0, double v0, double t) const {
    const double w0 = angularFrequency();
    const double z = dampingFraction;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return std::exp(-z * w0 * t) * (x0 * std::cos(wd * t) + (v0 + z * w0 * x0) / wd * std::sin(wd * t));
    }
    // The other two forms would divide by zero here, by wd or by r2 - r1, so equality needs its
    // own.
    if (z == 1) return std::exp(-w0 * t) * (x0 + (v0 + w0 * x0) * t);
    const double root = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - root);
    const double r2 = -w0 * (z + root);
    // c1 and c2 solve c1 + c2 = x0 and c1 × r1 + c2 × r2 = v0.
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

double SpringMotion::velocity(double x0, double v0, double t) const {
    const double w0 = angularFrequency();
    const double z = dampingFraction;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        const double b = (v0 + z * w0 * x0) / wd;
        const double e = std::exp(-z * w0 * t);
        const double c = std::cos(wd * t), s = std::sin(wd * t);
        return e * (-z * w0 * (x0 * c + b * s) + (-x0 * wd * s + b * wd * c));
    }
    if (z == 1) {
        const double e = std::exp(-w0 * t);
        return e * ((v0 + w0 * x0) - w0 * (x0 + (v0 + w0 * x0) * t));
    }
    const double root = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - root);
    const double r2 = -w0 * (z + root);
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    return c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
}

}  // namespace quarn
