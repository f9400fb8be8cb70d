#pragma once

#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "canvas/CanvasBoard.hpp"
#include "canvas/CanvasCard.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class CanvasController;

// What one card view shows and does, apart from drawing. Every change goes
// through the controller; an action on a card that has left the board changes
// nothing.
struct CanvasCardActions {
    enum class Layout { text, image, link };

    struct MenuItem {
        enum class Action { open, copyLink, edit, connect, colour, removeFromGroup, divider, remove };
        Action action;
        std::string label;
        int colourIndex = 0;  // for colour: the index it sets
    };

    using Opener = std::function<void(const Url&)>;

    static Layout layout(CanvasCard::Kind kind);
    // The palette position of a note's tint; nothing for other kinds.
    static std::optional<int> noteTint(const CanvasCard& card);
    static std::string accessibleLabel(const CanvasCard& card);
    // The card's address, when it parses as a URL.
    static std::optional<Url> address(const CanvasCard& card);
    // The host line under a text card's text: the host, else the raw address.
    static std::string textHostLine(const CanvasCard& card);
    // The host line of a link card: the host, else empty.
    static std::string linkHostLine(const CanvasCard& card);
    // A link card's title line: the title, else the address, else empty.
    static std::string linkTitleLine(const CanvasCard& card);

    // The context menu, in order; Colour items come as one entry per colour.
    static std::vector<MenuItem> menu(const CanvasCard& card);
    static void perform(CanvasController& controller, const CanvasCard& card, const MenuItem& item,
                        const Opener& open, const std::function<void(const std::string&)>& copy);

    static void click(CanvasController& controller, const Uuid& cardID, bool ctrl, bool shift);
    static void doubleClick(CanvasController& controller, const CanvasCard& card, const Opener& open);
    static void edit(CanvasController& controller, const Uuid& cardID);
    static void setColour(CanvasController& controller, const Uuid& cardID, int colourIndex);
    static void removeFromGroup(CanvasController& controller, const Uuid& cardID);
    static void remove(CanvasController& controller, const Uuid& cardID);

    // The note editor's text: the card's text on the open board, or empty.
    static std::string editorText(const CanvasBoard& board, const Uuid& cardID);
    static void writeText(CanvasController& controller, const Uuid& cardID, const std::string& text);
};

}  // namespace quarn
