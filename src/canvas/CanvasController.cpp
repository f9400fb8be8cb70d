/*
 * Keeps one open board in step with a shared store while views edit it. Edits run through mutate,
 * which changes a copy, publishes it, puts it into the store and schedules the file write. The
 * store's change signal brings in other controllers' edits, and a flag raised around this
 * controller's own store calls keeps it from answering itself. Switching boards saves the open one
 * first, whereas deleting drops the waiting save.
 */
#include "canvas/CanvasController.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Text.hpp"
#include "base/Url.hpp"
#include "canvas/CanvasStore.hpp"
#include "design/VeruHaptics.hpp"

#include <algorithm>

namespace quarn {

namespace {

// Raises a flag for one scope and puts back the earlier value, not plain false, so an inner scope
// does not lower the flag of an outer one. An early return or an exception restores it too.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = previous_; }

private:
    bool& flag_;
    bool previous_;
};

}  // namespace

std::string CanvasController::addressExtension(const Url& url) {
    const auto& path = url.path();
    auto segment = std::string_view(path).substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    auto dot = segment.rfind('.');
    // "Report.PDF" gives "pdf". A segment without a dot, or with its only dot in front as in
    // ".pdf", has no extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    return text::toLower(segment.substr(dot + 1));
}

CanvasController::CanvasController(std::shared_ptr<CanvasStore> store, Scheduler& scheduler)
    : store_(std::move(store)), saveTask_(scheduler) {
    {
        ScopedFlag changing(changingStore_);
        readBoardList();
        if (!boards().empty()) board = boards().front();
        else board = store_->create(tr("My canvas"));
        // Read again because create may just have added a board that the first reading did not
        // hold.
        readBoardList();
    }
    storeConnection_ =
        store_->signalBoardChanged().connect([this](const Uuid& boardID) { boardChangedInStore(boardID); });
}

CanvasController::~CanvasController() {
    // Disconnected before the last save, so a signal from the store cannot reach a controller that
    // is being destroyed. The save goes straight to the store, without calling onChange.
    storeConnection_.disconnect();
    if (saveTask_.isPending()) {
        saveTask_.cancel();
        store_->save(board());
    }
}

void CanvasController::readBoardList() {
    boards = store_->allBoards();
}

void CanvasController::putIntoStore() {
    ScopedFlag changing(changingStore_);
    store_->put(board());
}

void CanvasController::boardChangedInStore(const Uuid& boardID) {
    // Changes made by this controller are already in the open board, and changes of other boards
    // do not concern it.
    if (changingStore_ || boardID != board().id) return;
    if (auto stored = store_->board(boardID)) {
        board = std::move(*stored);
    } else {
        // Deleted elsewhere: move on as after a reload.
        reload();
    }
}

void CanvasController::openFirstBoardOrCreate() {
    ScopedFlag changing(changingStore_);
    if (!boards().empty()) {
        board = boards().front();
    } else {
        board = store_->create(tr("My canvas"));
        readBoardList();
    }
}

void CanvasController::reload() {
    readBoardList();
    // The store's copy holds every edit made here, saved or not.
    if (auto stored = store_->board(board().id)) board = std::move(*stored);
    else openFirstBoardOrCreate();
}

void CanvasController::saveNow() {
    // The waiting save would only write the same edits again, so it is dropped first.
    saveTask_.cancel();
    {
        ScopedFlag changing(changingStore_);
        store_->save(board());
    }
    readBoardList();
    if (onChange) onChange();
}

void CanvasController::mutate(const std::function<void(CanvasBoard&)>& edit) {
    auto next = board();
    edit(next);
    next.modifiedAt = CanvasBoard::now();
    // An edit that changes nothing within the same millisecond as the last stamp leaves an equal
    // board, which set does not announce, so the signal is sent by hand.
    if (!board.set(std::move(next))) board.signalChanged().emit(board());
    putIntoStore();
    saveTask_.schedule(kSaveDelay, [this] { saveNow(); });
}

void CanvasController::openBoard(const Uuid& boardID) {
    // Saving must come before the switch, because saveNow writes whichever board is open. It
    // happens even when the requested board is then not found and the open one stays.
    saveNow();
    auto stored = store_->board(boardID);
    if (!stored) return;
    board = std::move(*stored);
    selection = std::set<Uuid>{};
    editing = std::nullopt;
    connectingFrom = std::nullopt;
    viewport = VeruViewport{};
}

void CanvasController::newBoard(std::string_view name) {
    saveNow();
    {
        ScopedFlag changing(changingStore_);
        board = store_->create(name);
    }
    readBoardList();
    selection = std::set<Uuid>{};
    viewport = VeruViewport{};
}

void CanvasController::renameBoard(std::string_view name) {
    mutate([&](CanvasBoard& b) {
        if (!text::trimSpaces(name).empty()) b.name = std::string(name);
    });
}

void CanvasController::setSynced(bool synced) {
    mutate([&](CanvasBoard& b) { b.isSynced = synced; });
}

void CanvasController::deleteBoard() {
    // A save still waiting belongs to the board about to go, so it is dropped instead of written.
    saveTask_.cancel();
    {
        ScopedFlag changing(changingStore_);
        store_->remove(board().id);
    }
    readBoardList();
    openFirstBoardOrCreate();
    readBoardList();
    selection = std::set<Uuid>{};
    if (onChange) onChange();
}

void CanvasController::tapCard(const Uuid& cardID, bool extending) {
    // While a connection is being drawn, a tap picks its other end and leaves the selection alone.
    // Tapping the source card again just ends the mode.
    if (auto source = connectingFrom()) {
        if (*source != cardID) {
            mutate([&](CanvasBoard& b) { b.toggleConnection(*source, cardID, CanvasBoard::now()); });
            VeruHaptics::play(VeruHaptics::Kind::snap);
        }
        connectingFrom = std::nullopt;
        return;
    }
    if (extending) {
        auto next = selection();
        // erase returns 0 for a card that was not selected, so this one line toggles it.
        if (!next.erase(cardID)) next.insert(cardID);
        selection = std::move(next);
    } else {
        selection = std::set<Uuid>{cardID};
    }
}

void CanvasController::removeCards(const std::set<Uuid>& cardIDs) {
    mutate([&](CanvasBoard& b) { b.removeCards(cardIDs, CanvasBoard::now()); });
}

void CanvasController::groupCards(const std::set<Uuid>& cardIDs) {
    mutate([&](CanvasBoard& b) {
        // The number is the present count plus one: with two groups on the board the next is
        // "Group 3".
        auto name = fillFormat(tr("Group %d"), {formatCount(static_cast<int64_t>(b.groups.size()) + 1)});
        b.group(cardIDs, std::move(name), CanvasBoard::now());
    });
}

void CanvasController::moveCards(const std::map<Uuid, Point>& startOrigins, double dx, double dy) {
    mutate([&](CanvasBoard& b) {
        auto time = CanvasBoard::now();
        // Positions come from the start origins, not from where the cards stand now, so repeating
        // a call with the same shift gives the same place. Cards that have left the board are
        // skipped, and the whole move is one edit.
        for (const auto& [cardID, origin] : startOrigins) {
            const auto* found = b.findCard(cardID);
            if (!found) continue;
            auto moved = *found;
            moved.x = origin.x + dx;
            moved.y = origin.y + dy;
            b.updateCard(std::move(moved), time);
        }
    });
}

void CanvasController::fit(double width, double height) {
    auto all = board().bounds();
    if (!all || !(all->width > 0)) {
        viewport = VeruViewport{};
        return;
    }
    // Leaves 60 points free left and right and 80 above and below. A board of 1760 by 640 at the
    // origin in a view of 1000 by 800 gets min(0.5, 1) = 0.5 and the offset (-440, -160), which
    // puts its middle in the view's centre.
    double scale = std::min((width - 120) / all->width, (height - 160) / all->height);
    scale = std::clamp(scale, 0.2, 1.2);
    VeruViewport fitted;
    fitted.scale = scale;
    fitted.offset = {-(all->x + all->width / 2) * scale, -(all->y + all->height / 2) * scale};
    viewport = fitted;
}

Point CanvasController::visibleCenter() const {
    const auto& v = viewport();
    // Undoes the offset made in fit: -440 at scale 0.5 gives back 880.
    return {-v.offset.width / v.scale, -v.offset.height / v.scale};
}

void CanvasController::addText(std::string_view text, std::optional<Point> at) {
    auto trimmed = text::trimWhitespace(text);
    if (trimmed.empty()) return;

    CanvasCard::Kind kind = CanvasCard::Kind::text;
    std::string title, body;
    std::optional<std::string> url;
    auto address = Url::parse(trimmed);
    // An address followed by more words stays text, since a space rules out a link card.
    if (address && (address->scheme() == "http" || address->scheme() == "https") &&
        trimmed.find(' ') == std::string_view::npos) {
        kind = addressExtension(*address) == "pdf" ? CanvasCard::Kind::pdf : CanvasCard::Kind::link;
        title = address->host().empty() ? std::string(trimmed) : address->host();
        url = std::string(trimmed);
    } else {
        body = std::string(trimmed);
    }

    std::optional<CanvasCard> added;
    mutate([&](CanvasBoard& b) { added = b.addCard(kind, title, body, url, std::nullopt, at); });
    // On a full board nothing was added, and the selection stays as it was.
    if (added) selection = std::set<Uuid>{added->id};
}

}  // namespace quarn
