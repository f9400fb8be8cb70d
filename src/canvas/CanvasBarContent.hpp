#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quarn {

class CanvasController;

// What the floating selection and zoom bar shows for the controller's state,
// and what its buttons do. The bar keeps no state of its own.
struct CanvasBarContent {
    // While a connection from a card of the open board is being made.
    struct ConnectPrompt {
        std::string text;  // "Tap a card to connect it to “…”"
        friend bool operator==(const ConnectPrompt&, const ConnectPrompt&) = default;
    };
    struct Selection {
        size_t count = 0;
        std::string countText;  // "3 selected"
        bool showsConnect = false;  // exactly one card
        bool showsGroup = false;    // two or more
        friend bool operator==(const Selection&, const Selection&) = default;
    };
    // Absent whenever a connection is pending, even from a card that is gone.
    struct Zoom {
        bool showsRule = false;  // a rule parts it from the selection group
        std::string label;       // "100 %"
        friend bool operator==(const Zoom&, const Zoom&) = default;
    };

    std::optional<ConnectPrompt> connect;
    std::optional<Selection> selection;
    std::optional<Zoom> zoom;

    friend bool operator==(const CanvasBarContent&, const CanvasBarContent&) = default;

    static CanvasBarContent make(const CanvasController& controller);

    // The buttons' actions.
    static void connectSelected(CanvasController& controller);
    static void groupSelection(CanvasController& controller);
    static void deleteSelection(CanvasController& controller);
    static void cancelConnect(CanvasController& controller);
    static void zoomOut(CanvasController& controller);
    static void zoomIn(CanvasController& controller);
    static void fit(CanvasController& controller, double width, double height);
};

}  // namespace quarn
