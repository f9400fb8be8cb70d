#pragma once

#include "base/Point.hpp"
#include "base/Uuid.hpp"
#include "canvas/CanvasSurfaceTransform.hpp"

#include <optional>

namespace quarn {

class CanvasController;

// What the board surface does with input that does not land on a card. Each
// change goes through the controller; the surface keeps no state.
struct CanvasSurfaceActions {
    // A double click on the background: a note centred there, selected and in
    // its editor. Nothing when the board is full.
    static std::optional<Uuid> addNote(CanvasController& controller, const CanvasSurfaceTransform& transform,
                                       Point screen);
    // A click on the background clears the selection, the editor and connect mode.
    static void clickBackground(CanvasController& controller);

    // A change of a background drag by (dx, dy) from its start pans the board.
    static void pan(CanvasController& controller, double dx, double dy);
    static void endPan(CanvasController& controller);

    static void pinch(CanvasController& controller, double magnification);
    static void endPinch(CanvasController& controller);

    // A scroll of (dx, dy): pans, or zooms about the centre with Ctrl.
    static void scroll(CanvasController& controller, double dx, double dy, bool command);

    // The Delete key; false when it should go on (a note is being edited).
    static bool deleteKey(CanvasController& controller);
    // The Escape key clears the editor, else connect mode, else the selection;
    // false when there was nothing to clear.
    static bool escapeKey(CanvasController& controller);

    // When the surface comes on screen: fits a board with cards while the
    // viewport is still the initial one. True when it fitted.
    static bool fitOnShow(CanvasController& controller, double width, double height);
};

}  // namespace quarn
