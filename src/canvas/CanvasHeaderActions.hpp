#pragma once

#include "base/Point.hpp"
#include "base/Uuid.hpp"
#include "canvas/CanvasCard.hpp"
#include "canvas/CanvasHost.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

struct CanvasBoard;
class CanvasController;

// What the canvas screen's header and list do to the board. Every change goes
// through the controller; nothing here keeps state.
struct CanvasHeaderActions {
    // Where a card added from the header goes: the visible centre, or the
    // next free place (nothing) in the compact layout.
    static std::optional<Point> placement(const CanvasController& controller, bool compact);

    // An empty note, selected and in its editor. Nothing on a full board.
    static std::optional<Uuid> addNote(CanvasController& controller, bool compact);
    // The kind of a page's card: a PDF when the address ends with ".pdf" (any case).
    static CanvasCard::Kind pageKind(std::string_view url);
    // A tab or PDF card for the page, selected.
    static std::optional<Uuid> addPage(CanvasController& controller, const CanvasHost::Page& page, bool compact);
    // Starts the capture of the page. It outlives the screen: it holds the
    // controller until the picture arrives, then adds a capture card to the
    // board open then, placed as `compact` says at that time. `done` gets the
    // new card, if any.
    static void addCapture(std::shared_ptr<CanvasController> controller, const CanvasHost& host,
                           CanvasHost::Page page, std::function<bool()> compact,
                           std::function<void(std::optional<Uuid>)> done = nullptr);
    // Clipboard text as a link, PDF or text card.
    static void paste(CanvasController& controller, std::string_view text, bool compact);

    // Marks the open board for synchronisation or clears the mark, and writes it now.
    static void toggleSync(CanvasController& controller);
    static void exportBoard(CanvasController& controller, const CanvasHost& host);
    // The rename alert's confirmation: renames and writes at once.
    static void rename(CanvasController& controller, std::string_view draft);
    // Done: writes the board and closes the screen.
    static void done(CanvasController& controller, const CanvasHost& host);

    // The delete confirmation's texts.
    static std::string deleteTitle(const CanvasBoard& board);
    static std::string deleteMessage(const CanvasBoard& board);

    // The card list's rows, pointing into the board: newest change first (ties
    // keep the board's order); a non-empty query keeps only the cards it
    // finds, so blanks find none.
    static std::vector<const CanvasCard*> listRows(const CanvasBoard& board, const std::string& query);
};

}  // namespace quarn
