#pragma once

#include "canvas/CanvasBoard.hpp"

#include <sigc++/signal.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quarn {

// The canvas boards of one profile: every board in memory, one JSON file per
// board in the profile's Canvas folder, and a folder of assets per board.
//
// The cache is the truth once the store is made. Board files are written by a
// thread of the store's own, one at a time and always with the newest copy of
// the board, so a later save is never overtaken by an earlier one; the main
// thread only copies the board. Destroying the store finishes the writes that
// are still queued.
//
// Without a folder the store keeps boards in memory only and writes nothing.
class CanvasStore {
public:
    static constexpr size_t kMaxAssetBytes = 30'000'000;  // this size and more is refused

    // Reads every "<anything>.json" file of `directory` in name order (a later
    // file holding the same board id wins). A file that is not a board is set
    // aside as "<name>.corrupt-<seconds>", never overwritten; a file that cannot
    // be read is left where it is.
    explicit CanvasStore(std::optional<std::filesystem::path> directory);
    ~CanvasStore();

    CanvasStore(const CanvasStore&) = delete;
    CanvasStore& operator=(const CanvasStore&) = delete;

    const std::optional<std::filesystem::path>& directory() const { return directory_; }

    // Creates and saves a board; a blank name gives "Untitled canvas".
    CanvasBoard create(std::string_view name);
    std::optional<CanvasBoard> board(const Uuid& boardID) const;
    // Newest modification first.
    std::vector<CanvasBoard> allBoards() const;

    // Puts the board into the cache and queues the write of its file.
    void save(const CanvasBoard& board);
    // Puts the board into the cache without writing it: an edit whose write is
    // still to come. Every window of the profile sees it at once.
    void put(const CanvasBoard& board);
    // Forgets the board and removes its file and its assets folder.
    void remove(const Uuid& boardID);

    // Writes a new asset file for the board; gives its file name, or nothing
    // (no folder, kMaxAssetBytes or more, or the write failed).
    std::optional<std::string> storeAsset(std::string_view data, const Uuid& boardID, std::string_view extension);
    // Where a card's asset lies; nothing for a name that could leave the assets
    // folder, for no name, and without a folder.
    std::optional<std::filesystem::path> assetURL(const std::optional<std::string>& name, const Uuid& boardID) const;

    // Blocks until every queued file write and removal has finished.
    void waitForWrites();

    // Emitted, on the thread that made the change, after a board was put,
    // saved or removed. The program changes boards on the main thread.
    sigc::signal<void(const Uuid&)>& signalBoardChanged() { return boardChanged_; }

    // One board file, encoded and written atomically (the parent folder must exist).
    static std::error_code writeBoardFile(const std::filesystem::path& file, const CanvasBoard& board);
    // Decodes a board file's bytes; throws JsonError.
    static CanvasBoard decodeBoard(std::string_view bytes);

private:
    struct Job {
        enum class Kind { write, remove } kind;
        Uuid boardID;
    };

    void load();
    std::filesystem::path boardFile(const Uuid& boardID) const;
    std::filesystem::path assetsFolder(const Uuid& boardID) const;
    void enqueue(Job job);
    void runWriter();
    void perform(const Job& job);

    const std::optional<std::filesystem::path> directory_;

    mutable std::mutex lock_;  // guards cache_
    std::unordered_map<Uuid, CanvasBoard> cache_;

    std::mutex queueLock_;  // guards the members below
    std::condition_variable queueChanged_;
    std::deque<Job> jobs_;
    std::unordered_map<Uuid, CanvasBoard> unwritten_;  // the newest copy each queued write takes
    bool writing_ = false;
    bool stopping_ = false;
    std::thread writer_;

    sigc::signal<void(const Uuid&)> boardChanged_;
};

}  // namespace quarn
