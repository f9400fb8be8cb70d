/*
 * Carries out the header's commands on the open board and prepares the card list. Notes, pages and
 * captures share one path: a place is chosen, the card is added inside the controller's mutate,
 * and the new card becomes the selection. A capture takes that path later, from the host's
 * callback, once its picture has been stored. Renaming, toggling synchronisation and closing each
 * end their change with saveNow, while the adding commands leave the write to the controller.
 */
#include "canvas/CanvasHeaderActions.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Text.hpp"
#include "canvas/CanvasCardSearch.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"

#include <algorithm>
#include <set>

namespace quarn {

namespace {

std::optional<Uuid> addAndSelect(CanvasController& controller, CanvasCard::Kind kind, const std::string& title,
                                 const std::optional<std::string>& url, const std::optional<std::string>& asset,
                                 std::optional<Point> at) {
    // Filled by reference from inside the callback, so the lines below rely on mutate having run
    // it before returning. It stays empty when the board takes no card, and the selection is then
    // left as it was.
    std::optional<CanvasCard> added;
    controller.mutate([&](CanvasBoard& board) { added = board.addCard(kind, title, "", url, asset, at); });
    if (!added) return std::nullopt;
    controller.selection = std::set<Uuid>{added->id};
    return added->id;
}

}  // namespace

std::optional<Point> CanvasHeaderActions::placement(const CanvasController& controller, bool compact) {
    if (compact) return std::nullopt;
    return controller.visibleCenter();
}

std::optional<Uuid> CanvasHeaderActions::addNote(CanvasController& controller, bool compact) {
    auto id = addAndSelect(controller, CanvasCard::Kind::note, "", std::nullopt, std::nullopt,
                           placement(controller, compact));
    // Set only for a card that was added, so a full board leaves an editor that is already open
    // alone.
    if (id) controller.editing = *id;
    return id;
}

CanvasCard::Kind CanvasHeaderActions::pageKind(std::string_view url) {
    // Only the end of the whole address counts: "a/B.PDF" gives a PDF card, "a/b.pdf?x=1" a tab
    // card.
    return text::toLower(url).ends_with(".pdf") ? CanvasCard::Kind::pdf : CanvasCard::Kind::tab;
}

std::optional<Uuid> CanvasHeaderActions::addPage(CanvasController& controller, const CanvasHost::Page& page,
                                                 bool compact) {
    return addAndSelect(controller, pageKind(page.url), page.title, page.url, std::nullopt,
                        placement(controller, compact));
}

void CanvasHeaderActions::addCapture(std::shared_ptr<CanvasController> controller, const CanvasHost& host,
                                     CanvasHost::Page page, std::function<bool()> compact,
                                     std::function<void(std::optional<Uuid>)> done) {
    // Each outcome below reports through this, so a caller may pass no callback and still be told
    // of failures, as nothing, when it passes one.
    auto finish = [done](std::optional<Uuid> id) {
        if (done) done(id);
    };
    if (!host.capture) {
        finish(std::nullopt);
        return;
    }
    host.capture([controller = std::move(controller), page = std::move(page), compact = std::move(compact),
                  finish](std::optional<std::string> png) {
        if (!png) {
            finish(std::nullopt);
            return;
        }
        // The board open now, which may not be the one open when the capture began.
        const Uuid boardID = controller->board().id;
        // The file is stored before the card is made because the card carries the file's name; a
        // refused or failed store ends here without a card.
        auto asset = controller->store().storeAsset(*png, boardID, "png");
        if (!asset) {
            finish(std::nullopt);
            return;
        }
        // An empty compact function counts as the regular layout, which places the card at the
        // visible centre.
        finish(addAndSelect(*controller, CanvasCard::Kind::capture, page.title, page.url, asset,
                            placement(*controller, compact && compact())));
    });
}

void CanvasHeaderActions::paste(CanvasController& controller, std::string_view text, bool compact) {
    controller.addText(text, placement(controller, compact));
}

void CanvasHeaderActions::toggleSync(CanvasController& controller) {
    controller.setSynced(!controller.board().isSynced);
    controller.saveNow();
}

void CanvasHeaderActions::exportBoard(CanvasController& controller, const CanvasHost& host) {
    const CanvasBoard& board = controller.board();
    // The Markdown is built only when the host can take it.
    if (host.exportMarkdown) host.exportMarkdown(board.markdownExport(), board.name);
}

void CanvasHeaderActions::rename(CanvasController& controller, std::string_view draft) {
    controller.renameBoard(draft);
    controller.saveNow();
}

void CanvasHeaderActions::done(CanvasController& controller, const CanvasHost& host) {
    // Saved before the host closes the screen, and also when there is no dismiss callback.
    controller.saveNow();
    if (host.dismiss) host.dismiss();
}

std::string CanvasHeaderActions::deleteTitle(const CanvasBoard& board) {
    return fillFormat(tr("Delete “%s”?"), {board.name});
}

std::string CanvasHeaderActions::deleteMessage(const CanvasBoard& board) {
    return fillFormat(tr("Its %d cards and their images will be removed from this device."),
                      {formatCount(static_cast<int64_t>(board.cards.size()))});
}

std::vector<const CanvasCard*> CanvasHeaderActions::listRows(const CanvasBoard& board, const std::string& query) {
    std::vector<const CanvasCard*> rows;
    rows.reserve(board.cards.size());
    // These pointers hold only until board.cards is changed or destroyed, so rows must be rebuilt
    // after an edit.
    for (const auto& card : board.cards) rows.push_back(&card);
    std::ranges::stable_sort(rows, [](const CanvasCard* a, const CanvasCard* b) { return a->modifiedAt > b->modifiedAt; });
    if (query.empty()) return rows;
    const CanvasCardSearch index(board.cards);
    const std::string needle = CanvasCardSearch::needle(query);
    // The index goes by position in board.cards, not in the sorted rows. Subtracting the array's
    // start recovers it: a pointer to the third card gives 2 wherever sorting has put its row.
    std::erase_if(rows, [&](const CanvasCard* card) { return !index.matches(card - board.cards.data(), needle); });
    return rows;
}

}  // namespace quarn
