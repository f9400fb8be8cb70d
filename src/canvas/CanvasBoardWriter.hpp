#pragma once

#include "canvas/CanvasBoard.hpp"

#include <string>

namespace quarn {

// Writes a board's file form (sorted keys, ISO 8601 times, no white space)
// straight into text. Gives the same bytes as encoding the board to Json and
// writing that, several times faster, which matters for saves of large boards.
class CanvasBoardWriter {
public:
    static std::string write(const CanvasBoard& board);
};

}  // namespace quarn
