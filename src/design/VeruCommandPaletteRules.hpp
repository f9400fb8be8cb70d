#pragma once

#include <cstddef>
#include <optional>

namespace quarn {

// How the command palette answers the keys of its field. The palette keeps no state:
// the selection is the caller's, and these rules say what it becomes.
struct VeruCommandPaletteRules {
    static constexpr double fieldHeight = 50;
    static constexpr double fieldFontSize = 17;
    static constexpr double rowHeight = 36;
    static constexpr double rowSpacing = 1;
    static constexpr double listPadding = 6;
    static constexpr double emptyHeight = 110;

    // The selection after a move by `delta` (+1 down, −1 up): clamped into the rows,
    // never wrapping; 0 for an empty list.
    static int moved(int selection, int delta, size_t count);
    // The row Return runs: the selection when it names a row, else none.
    static std::optional<size_t> rowToRun(int selection, size_t count);
};

}  // namespace quarn
