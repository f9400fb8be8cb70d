#pragma once

#include "base/DebouncedTask.hpp"
#include "base/Point.hpp"
#include "base/Property.hpp"
#include "base/Scheduler.hpp"
#include "base/Url.hpp"
#include "canvas/CanvasBoard.hpp"
#include "design/VeruViewport.hpp"

#include <sigc++/connection.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class CanvasStore;

// The model behind one window's canvas screen: the open board, the list of
// boards and the view state the canvas views share. Main thread only.
//
// Every edit goes into the store's cached copy of the board at once, and the
// store tells the other controllers of that board to take the new copy, so
// two windows editing one board always build on each other's edits and no
// save writes a stale board. Only the file write waits: it follows 0.45 s
// after the last edit of a burst.
class CanvasController {
public:
    static constexpr std::chrono::milliseconds kSaveDelay{450};

    // Opens the most recently modified board, or creates "My canvas" when the
    // store has none.
    CanvasController(std::shared_ptr<CanvasStore> store, Scheduler& scheduler);
    // Writes edits whose save is still waiting.
    ~CanvasController();

    CanvasController(const CanvasController&) = delete;
    CanvasController& operator=(const CanvasController&) = delete;

    CanvasStore& store() const { return *store_; }

    // Called after every save and after a board is deleted.
    std::function<void()> onChange;

    Property<CanvasBoard> board;
    Property<std::vector<CanvasBoard>> boards;
    Property<VeruViewport> viewport;
    Property<std::set<Uuid>> selection;
    Property<std::optional<Uuid>> editing;
    Property<std::optional<Uuid>> connectingFrom;
    Property<CanvasBoard::Snap> guides;
    Property<std::string> query;

    // Re-reads the board list and the open board from the store.
    void reload();
    // Writes the open board now, re-reads the list, calls onChange.
    void saveNow();
    bool isSavePending() const { return saveTask_.isPending(); }
    // Applies an edit to the open board, stamps it and schedules the save.
    // Observers of `board` are always told, even of an edit that changed nothing.
    void mutate(const std::function<void(CanvasBoard&)>& edit);

    void openBoard(const Uuid& boardID);
    void newBoard(std::string_view name);
    void renameBoard(std::string_view name);
    void setSynced(bool synced);
    void deleteBoard();

    void tapCard(const Uuid& cardID, bool extending);
    void removeCards(const std::set<Uuid>& cardIDs);
    void groupCards(const std::set<Uuid>& cardIDs);
    void moveCards(const std::map<Uuid, Point>& startOrigins, double dx, double dy);
    void fit(double width, double height);
    Point visibleCenter() const;

    // The lower-cased extension of the address's last path segment ("pdf").
    static std::string addressExtension(const Url& url);

    // Dropped or pasted text becomes a link, PDF or text card.
    void addText(std::string_view text, std::optional<Point> at);

private:
    void readBoardList();
    void openFirstBoardOrCreate();
    void boardChangedInStore(const Uuid& boardID);
    void putIntoStore();

    std::shared_ptr<CanvasStore> store_;
    DebouncedTask saveTask_;
    sigc::connection storeConnection_;
    bool changingStore_ = false;  // our own change of the store: nothing to adopt
};

}  // namespace quarn
