#pragma once

namespace quarn {

// A damped spring of mass 1 with stiffness (2π / response)² and damping
// 2 × dampingFraction × (2π / response), solved in closed form. Positions are
// displacements from the resting point.
struct SpringMotion {
    double response = 0.3;
    double dampingFraction = 1;

    double angularFrequency() const;  // 2π / response
    double stiffness() const;
    double damping() const;

    // Displacement and velocity t seconds after starting at displacement x0 with velocity v0.
    double displacement(double x0, double v0, double t) const;
    double velocity(double x0, double v0, double t) const;
};

}  // namespace quarn
