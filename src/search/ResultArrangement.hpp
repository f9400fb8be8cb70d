#pragma once

#include "base/Point.hpp"
#include "base/Rect.hpp"

#include <cstddef>
#include <functional>
#include <vector>

namespace quarn {

// The geometry of the results page's two layouts, apart from any toolkit. Both ask
// each child for its size once per pass, through the callback, and keep nothing.

// Equal-width columns, each next child dropped into the shortest one (the
// leftmost among equals). Never fewer than two columns.
struct MasonryArrangement {
    // The width assumed when the container leaves the width open.
    static constexpr double unproposedWidth = 600;

    struct Columns {
        int count = 2;
        double itemWidth = 0;
        bool operator==(const Columns&) const = default;
    };

    std::vector<Rect> frames;  // one per child, in order
    double height = 0;

    // `heightAt(index, itemWidth)`: the child's height at that width.
    using HeightAt = std::function<double(size_t index, double itemWidth)>;

    // Requires columnWidth + spacing > 0.
    static Columns columns(double width, double columnWidth, double spacing);
    // A width that is not finite and positive places nothing, with height 0.
    static MasonryArrangement arrange(double width, double columnWidth, double spacing, size_t childCount,
                                      const HeightAt& heightAt);
};

// Children in rows at their natural size, wrapping before one that would pass
// the maximum width. A child wider than the width at the start of a row stays
// there, so the result can be wider than the maximum.
struct FlowArrangement {
    struct Size {
        double width = 0;
        double height = 0;
    };

    std::vector<Point> origins;  // one per child, in order
    double width = 0;
    double height = 0;

    using NaturalSize = std::function<Size(size_t index)>;

    // An infinite maximum width puts every child in one row.
    static FlowArrangement arrange(double maxWidth, double spacing, size_t childCount, const NaturalSize& naturalSize);
};

}  // namespace quarn
