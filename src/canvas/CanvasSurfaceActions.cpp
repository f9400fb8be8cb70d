/*
 * Turns background gestures and keys into changes of the controller's selection, editor, connect
 * mode and viewport. The viewport methods take a copy, change it and assign it back; until that
 * assignment the controller sees nothing. A drag is a run of pan calls closed by endPan, and a
 * pinch likewise ends with endPinch.
 */
#include "canvas/CanvasSurfaceActions.hpp"

#include "canvas/CanvasController.hpp"
#include "canvas/CanvasZoom.hpp"

namespace quarn {

std::optional<Uuid> CanvasSurfaceActions::addNote(CanvasController& controller,
                                                  const CanvasSurfaceTransform& transform, Point screen) {
    std::optional<CanvasCard> added;
    controller.mutate([&](CanvasBoard& board) {
        added = board.addCard(CanvasCard::Kind::note, "", "", std::nullopt, std::nullopt, transform.toCanvas(screen));
    });
    // Still empty when the board took no card; selection and editor then stay as they were.
    if (!added) return std::nullopt;
    controller.selection = std::set<Uuid>{added->id};
    controller.editing = added->id;
    return added->id;
}

void CanvasSurfaceActions::clickBackground(CanvasController& controller) {
    controller.selection = std::set<Uuid>{};
    controller.editing = std::nullopt;
    controller.connectingFrom = std::nullopt;
}

void CanvasSurfaceActions::pan(CanvasController& controller, double dx, double dy) {
    auto viewport = controller.viewport();
    // The first change of a drag fixes the base, because dx and dy count from the drag's start.
    // From offset 10, changes of 3 and then 7 give 13 and 17, not 20.
    if (!viewport.baseOffset) viewport.baseOffset = viewport.offset;
    viewport.offset = {viewport.baseOffset->width + dx, viewport.baseOffset->height + dy};
    controller.viewport = viewport;
}

void CanvasSurfaceActions::endPan(CanvasController& controller) {
    auto viewport = controller.viewport();
    // Without this the next drag would start from the old base and make the board jump back.
    viewport.baseOffset.reset();
    controller.viewport = viewport;
}

void CanvasSurfaceActions::pinch(CanvasController& controller, double magnification) {
    auto viewport = controller.viewport();
    CanvasZoom::pinch(viewport, magnification);
    controller.viewport = viewport;
}

void CanvasSurfaceActions::endPinch(CanvasController& controller) {
    auto viewport = controller.viewport();
    viewport.endGesture();
    controller.viewport = viewport;
}

void CanvasSurfaceActions::scroll(CanvasController& controller, double dx, double dy, bool command) {
    auto viewport = controller.viewport();
    if (command) {
        CanvasZoom::commandScroll(viewport, dy);
        controller.viewport = viewport;
        return;
    }
    viewport.offset.width += dx;
    controller.viewport = viewport;
    viewport.offset.height += dy;
    controller.viewport = viewport;
}

bool CanvasSurfaceActions::deleteKey(CanvasController& controller) {
    if (controller.editing()) return false;
    if (!controller.selection().empty()) {
        controller.removeCards(controller.selection());
        controller.selection = std::set<Uuid>{};
    }
    // The key counts as handled even when nothing was selected.
    return true;
}

// One press clears one state: after addNote the first press closes the editor and the second
// clears the selection.
bool CanvasSurfaceActions::escapeKey(CanvasController& controller) {
    if (controller.editing()) {
        controller.editing = std::nullopt;
        return true;
    }
    if (controller.connectingFrom()) {
        controller.connectingFrom = std::nullopt;
        return true;
    }
    if (!controller.selection().empty()) {
        controller.selection = std::set<Uuid>{};
        return true;
    }
    return false;
}

bool CanvasSurfaceActions::fitOnShow(CanvasController& controller, double width, double height) {
    // A viewport brought back to exactly the default values counts as initial again.
    if (!(controller.viewport() == VeruViewport{}) || controller.board().cards.empty()) return false;
    controller.fit(width, height);
    return true;
}

}  // namespace quarn
