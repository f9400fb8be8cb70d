/*
 * Turns a drag's translation, counted from its beginning, into moves of the whole selection. The
 * first change records where the selected cards stand, and later changes place them from those
 * points, so snapping does not add up. Only the dragged card is snapped; its corrected shift then
 * moves the rest. Until end clears the start points, the same drag goes on.
 */
#include "canvas/CanvasCardDrag.hpp"

#include "canvas/CanvasController.hpp"
#include "design/VeruHaptics.hpp"

#include <algorithm>

namespace quarn {

double CanvasCardDrag::snapThreshold(double scale) {
    // Divided by the zoom, the pull covers the same distance on screen: 8 canvas points at scale
    // 1, 4 at scale 2.
    return 8 / std::max(scale, 0.3);
}

bool CanvasCardDrag::feltGuideChange(const CanvasBoard::Snap& before, const CanvasBoard::Snap& after) {
    const bool changed =
        after.verticalGuides != before.verticalGuides || after.horizontalGuides != before.horizontalGuides;
    return changed && (!after.verticalGuides.empty() || !after.horizontalGuides.empty());
}

void CanvasCardDrag::change(CanvasController& controller, const Uuid& cardID, double dx, double dy, double scale) {
    if (controller.editing() == cardID) return;
    if (!starts_) {
        if (!controller.selection().contains(cardID)) controller.selection = std::set<Uuid>{cardID};
        std::map<Uuid, Point> starts;
        for (const auto& card : controller.board().cards)
            if (controller.selection().contains(card.id)) starts[card.id] = {card.x, card.y};
        starts_ = std::move(starts);
    }
    auto start = starts_->find(cardID);
    if (start == starts_->end()) return;
    const auto* card = controller.board().findCard(cardID);
    if (!card) return;

    // Starting at x 100, a dx of 30 at scale 2 proposes 115; if that snaps to 120, the recorded
    // cards shift by 20.
    const Point s = start->second;
    const Rect proposed{s.x + dx / scale, s.y + dy / scale, card->width, card->height};
    std::set<Uuid> ignoring;
    for (const auto& [id, point] : *starts_) ignoring.insert(id);
    auto snapped = controller.board().snap(proposed, ignoring, snapThreshold(scale));
    if (feltGuideChange(controller.guides(), snapped)) VeruHaptics::play(VeruHaptics::Kind::snap);
    const Point origin = snapped.origin;
    controller.guides = std::move(snapped);
    controller.moveCards(*starts_, origin.x - s.x, origin.y - s.y);
}

void CanvasCardDrag::end(CanvasController& controller) {
    starts_.reset();
    controller.guides = CanvasBoard::Snap{};
}

}  // namespace quarn
