#pragma once

namespace quarn {

// Reading progress of a scrolled article.
struct ReadingProgress {
    // Progress for content of `contentHeight` whose top lies at `contentMinY` (negative
    // once scrolled) in a view `visibleHeight` high: how far the top has moved through
    // the scrollable distance, 0 … 1; 0 when there is 1 point or less to scroll.
    static double measure(double contentMinY, double contentHeight, double visibleHeight);
    // Whether a newly measured value replaces the current one: changes above 0.003,
    // and exactly 0 and exactly 1, are written; smaller changes are dropped.
    static bool shouldWrite(double measured, double current);
};

}  // namespace quarn
