/*
 * Maps each elevation to a fixed material and layer strengths; shadows grow from none on chrome to
 * radius 36 on overlay.
 */
#include "design/VeruLevel.hpp"

#include "design/Veru.hpp"

namespace quarn {

VeruLevelStyle VeruLevelStyle::of(VeruLevel level) {
    switch (level) {
        case VeruLevel::chrome: return {Veru::barMaterial, 0.35, 0.5, 0, 0, 0};
        case VeruLevel::panel: return {Veru::regularMaterial, 0.5, 1, 0.08, 6, 2};
        case VeruLevel::floating: return {Veru::thinMaterial, 0.5, 1, 0.18, 16, 7};
        case VeruLevel::overlay: return {Veru::regularMaterial, 0.5, 1, 0.32, 36, 16};
    }
    // Reached only by a value outside the named levels, such as one made by a cast.
    return of(VeruLevel::panel);
}

}  // namespace quarn
