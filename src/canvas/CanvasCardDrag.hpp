#pragma once

#include "base/Point.hpp"
#include "base/Uuid.hpp"
#include "canvas/CanvasBoard.hpp"

#include <map>
#include <optional>

namespace quarn {

class CanvasController;

// One card's drag on the board surface: the selected cards move together from
// where they stood at the drag's first change, and the dragged card snaps to
// its neighbours with guides.
class CanvasCardDrag {
public:
    static constexpr double kStartDistance = 4;  // surface points before a press becomes a drag

    // The snap threshold in canvas points at `scale`.
    static double snapThreshold(double scale);
    // Whether moving from one snap's guides to another's is felt: only a change
    // to guides that are not empty.
    static bool feltGuideChange(const CanvasBoard::Snap& before, const CanvasBoard::Snap& after);

    // A change of the drag by the translation (dx, dy) in surface points. Nothing
    // happens while the card is being edited or is no longer on the board.
    void change(CanvasController& controller, const Uuid& cardID, double dx, double dy, double scale);
    // Forgets the start points and clears the guides. Stores nothing more.
    void end(CanvasController& controller);

    bool isDragging() const { return starts_.has_value(); }
    const std::optional<std::map<Uuid, Point>>& starts() const { return starts_; }

private:
    std::optional<std::map<Uuid, Point>> starts_;
};

}  // namespace quarn
