/*
 * Computes positions for two layouts without drawing anything. The masonry layout puts each child
 * into the column that is shortest so far; the flow layout fills rows from the left and wraps.
 * Both ask a callback for sizes in child order and return their positions in that order.
 */
#include "search/ResultArrangement.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

MasonryArrangement::Columns MasonryArrangement::columns(double width, double columnWidth, double spacing) {
    // n columns have n - 1 gaps, so one extra spacing makes the division exact. Width 620 with
    // columns of 200 and spacing 10 gives 630 / 210 = 3, and each item is (620 - 20) / 3 = 200
    // wide.
    const double fitting = std::trunc((width + spacing) / (columnWidth + spacing));
    // There are at least two columns, even when they end up narrower than asked: width 300 gives
    // 310 / 210, cut to 1, so two columns of 145.
    const int count = fitting >= 3 ? static_cast<int>(fitting) : 2;
    return {count, (width - spacing * (count - 1)) / count};
}

MasonryArrangement MasonryArrangement::arrange(double width, double columnWidth, double spacing, size_t childCount,
                                               const HeightAt& heightAt) {
    MasonryArrangement result;
    // The result then has no frames at all, so callers cannot count on one per child.
    if (!std::isfinite(width) || width <= 0) return result;
    const Columns cols = columns(width, columnWidth, spacing);
    std::vector<double> heights(static_cast<size_t>(cols.count), 0.0);
    result.frames.reserve(childCount);
    for (size_t i = 0; i < childCount; ++i) {
        // min_element gives the first of equal values: ties go left.
        const auto shortest = std::min_element(heights.begin(), heights.end());
        const size_t column = static_cast<size_t>(shortest - heights.begin());
        const double h = heightAt(i, cols.itemWidth);
        result.frames.push_back({column * (cols.itemWidth + spacing), *shortest, cols.itemWidth, h});
        *shortest += h + spacing;
    }
    // Each used column ends with a spacing below its last child, which is taken off here. Without
    // children this gives minus the spacing, which the next line turns into 0.
    const double tallest = *std::max_element(heights.begin(), heights.end()) - spacing;
    result.height = tallest > 0 ? tallest : 0;
    return result;
}

FlowArrangement FlowArrangement::arrange(double maxWidth, double spacing, size_t childCount,
                                         const NaturalSize& naturalSize) {
    FlowArrangement result;
    result.origins.reserve(childCount);
    double x = 0, y = 0, rowHeight = 0;
    for (size_t i = 0; i < childCount; ++i) {
        const Size size = naturalSize(i);
        // The test on x keeps a child wider than the row at the row's start instead of wrapping it
        // again and leaving an empty row.
        if (x > 0 && x + size.width > maxWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        result.origins.push_back({x, y});
        rowHeight = std::max(rowHeight, size.height);
        x += size.width + spacing;
        // x already includes the gap after this child, which does not count towards the width.
        result.width = std::max(result.width, x - spacing);
    }
    result.height = y + rowHeight;
    return result;
}

}  // namespace quarn
