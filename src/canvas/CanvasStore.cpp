/*
 * Keeps boards in a locked cache and mirrors them to disk through a queue served by one writer
 * thread. Construction loads the folder into the cache, and board reads are answered from there
 * afterwards. With a folder, a save updates the cache, parks a copy in unwritten_, queues a job
 * and then emits the change signal; the writer later takes the parked copy and writes it. lock_
 * guards the cache and queueLock_ the queue, and no method holds both at once. Assets bypass the
 * queue and are written on the caller's thread.
 */
#include "canvas/CanvasStore.hpp"

#include "app/DiagnosticsLog.hpp"
#include "base/Files.hpp"
#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "canvas/CanvasBoardWriter.hpp"

#include <algorithm>

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogCategory = "canvas";

bool isBoardFileName(std::string_view name) {
    // The size test refuses a bare ".json", which is exactly 5 characters long.
    return name.size() > 5 && name.ends_with(".json");
}

}  // namespace

CanvasStore::CanvasStore(std::optional<fs::path> directory) : directory_(std::move(directory)) {
    if (directory_) load();
}

CanvasStore::~CanvasStore() {
    {
        std::lock_guard guard(queueLock_);
        // Set under the lock, or the writer could test its condition, miss the notification and
        // sleep on while join waits for it.
        stopping_ = true;
    }
    queueChanged_.notify_all();
    if (writer_.joinable()) writer_.join();
}

// Runs inside the constructor, before a writer thread exists, so it fills cache_ without taking
// lock_.
void CanvasStore::load() {
    files::createFolders(*directory_);  // a failure shows as an empty folder
    files::removeStaleTemporaryFiles(*directory_, isBoardFileName);

    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(*directory_, error), end; !error && it != end; it.increment(error)) {
        // The extension test is exact: "Board.JSON" is not a board file.
        if (it->path().extension() == ".json") entries.push_back(it->path());
    }
    // Name order, so that which of two files with one board id wins does not
    // depend on the file system.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

    for (const auto& file : entries) {
        auto read = files::readWholeFile(file);
        if (read.status != files::ReadStatus::ok) continue;  // left where it is, tried again next start
        try {
            auto board = decodeBoard(read.bytes);
            cache_[board.id] = std::move(board);
        } catch (const JsonError& e) {
            // Damaged: kept for the user under another name, never overwritten.
            auto aside = file;
            // "A.json" becomes "A.json.corrupt-1700000000", whose extension is no longer ".json",
            // so the next load passes it by.
            aside += ".corrupt-" + std::to_string(wholeSecondsSince1970(std::chrono::system_clock::now()));
            auto moved = files::moveAsideWithoutOverwriting(file, aside);
            writeDiagnosticLog(kLogCategory, "could not read board file " + file.filename().string() + ": " +
                                                 e.what() + (moved ? "; set aside" : "; left in place"));
        }
    }
}

CanvasBoard CanvasStore::decodeBoard(std::string_view bytes) {
    return decodeJson<CanvasBoard>(json::parse(bytes), DateStyle::iso8601);
}

std::error_code CanvasStore::writeBoardFile(const fs::path& file, const CanvasBoard& board) {
    std::string bytes;
    try {
        // Encoding comes before any file access, so a board that cannot be encoded leaves an
        // existing file as it was.
        bytes = CanvasBoardWriter::write(board);
    } catch (const JsonError&) {  // a position that is not a finite number
        return std::make_error_code(std::errc::invalid_argument);
    }
    return files::writeAtomically(file, bytes);
}

fs::path CanvasStore::boardFile(const Uuid& boardID) const {
    return *directory_ / (boardID.toString() + ".json");
}

fs::path CanvasStore::assetsFolder(const Uuid& boardID) const {
    return *directory_ / (boardID.toString() + ".assets");
}

CanvasBoard CanvasStore::create(std::string_view name) {
    CanvasBoard board;
    board.version = 1;
    board.id = Uuid::random();
    // Trimming only decides whether the name is blank; " Plan " is stored with its spaces.
    board.name = text::trimSpaces(name).empty() ? tr("Untitled canvas") : std::string(name);
    board.createdAt = CanvasBoard::now();
    board.modifiedAt = board.createdAt;
    save(board);
    return board;
}

std::optional<CanvasBoard> CanvasStore::board(const Uuid& boardID) const {
    std::lock_guard guard(lock_);
    auto it = cache_.find(boardID);
    if (it == cache_.end()) return std::nullopt;
    return it->second;
}

std::vector<CanvasBoard> CanvasStore::allBoards() const {
    std::vector<CanvasBoard> boards;
    {
        std::lock_guard guard(lock_);
        boards.reserve(cache_.size());
        for (const auto& [id, board] : cache_) boards.push_back(board);
    }
    // Equal times fall back to the id so that the order is the same every time.
    std::sort(boards.begin(), boards.end(), [](const CanvasBoard& a, const CanvasBoard& b) {
        if (a.modifiedAt != b.modifiedAt) return a.modifiedAt > b.modifiedAt;
        return a.id < b.id;
    });
    return boards;
}

void CanvasStore::put(const CanvasBoard& board) {
    {
        std::lock_guard guard(lock_);
        cache_[board.id] = board;
    }
    // Emitted after lock_ is released: std::mutex is not recursive, so a listener calling board()
    // would otherwise deadlock.
    boardChanged_.emit(board.id);
}

void CanvasStore::save(const CanvasBoard& board) {
    {
        std::lock_guard guard(lock_);
        cache_[board.id] = board;
    }
    if (directory_) {
        {
            std::lock_guard guard(queueLock_);
            // Parked before the job is queued, or the writer could find nothing to write. If three
            // saves come before the writer wakes, one copy (the third) and three jobs wait: the
            // first job writes it, the other two return early.
            unwritten_[board.id] = board;
        }
        enqueue({Job::Kind::write, board.id});
    }
    boardChanged_.emit(board.id);
}

void CanvasStore::remove(const Uuid& boardID) {
    {
        std::lock_guard guard(lock_);
        cache_.erase(boardID);
    }
    if (directory_) {
        {
            std::lock_guard guard(queueLock_);
            unwritten_.erase(boardID);
        }
        enqueue({Job::Kind::remove, boardID});
    }
    boardChanged_.emit(boardID);
}

void CanvasStore::enqueue(Job job) {
    {
        std::lock_guard guard(queueLock_);
        jobs_.push_back(job);
        // The thread starts with the first job, so a store without a folder has none. Testing
        // under queueLock_ keeps two callers from both starting one.
        if (!writer_.joinable()) writer_ = std::thread([this] { runWriter(); });
    }
    queueChanged_.notify_all();
}

void CanvasStore::runWriter() {
    std::unique_lock guard(queueLock_);
    while (true) {
        queueChanged_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
        // Queued writes are finished even when the store is going away.
        if (jobs_.empty()) return;
        Job job = jobs_.front();
        jobs_.pop_front();
        // Set under the same lock as the pop; otherwise waitForWrites could see an empty queue
        // while this job is still running.
        writing_ = true;
        // perform takes queueLock_ itself, and callers of save should not wait for the disk.
        guard.unlock();
        perform(job);
        guard.lock();
        writing_ = false;
        queueChanged_.notify_all();
    }
}

void CanvasStore::perform(const Job& job) {
    if (job.kind == Job::Kind::remove) {
        std::error_code ignored;
        fs::remove(boardFile(job.boardID), ignored);
        fs::remove_all(assetsFolder(job.boardID), ignored);
        return;
    }
    std::optional<CanvasBoard> board;
    {
        std::lock_guard guard(queueLock_);
        auto it = unwritten_.find(job.boardID);
        if (it == unwritten_.end()) return;  // an earlier job already wrote the newest copy
        // Taken out under the lock, so the slow write below works on a copy that no later save can
        // change.
        board = std::move(it->second);
        unwritten_.erase(it);
    }
    auto file = boardFile(job.boardID);
    auto error = files::createParentFolders(file);
    if (!error) error = writeBoardFile(file, *board);
    if (error)
        writeDiagnosticLog(kLogCategory, "could not write board file " + file.filename().string() + ": " +
                                             error.message() + "; the board stays in memory");
}

void CanvasStore::waitForWrites() {
    std::unique_lock guard(queueLock_);
    queueChanged_.wait(guard, [this] { return jobs_.empty() && !writing_; });
}

std::optional<std::string> CanvasStore::storeAsset(std::string_view data, const Uuid& boardID,
                                                   std::string_view extension) {
    if (!directory_) return std::nullopt;
    // 29,999,999 bytes pass, 30,000,000 do not.
    if (data.size() >= kMaxAssetBytes) return std::nullopt;
    auto folder = assetsFolder(boardID);
    files::createFolders(folder);  // a failure shows in the write below
    std::string name = Uuid::random().toString() + "." + std::string(extension);
    // writeAtomically returns an error code, so a true value here means the write failed.
    if (files::writeAtomically(folder / name, data)) return std::nullopt;
    return name;
}

std::optional<fs::path> CanvasStore::assetURL(const std::optional<std::string>& name, const Uuid& boardID) const {
    if (!name || !directory_) return std::nullopt;
    // A '/' is refused because joining an absolute path would replace the folder. ".." is refused
    // anywhere, so "a..b.png" gives nothing too. Whether the file exists is not checked.
    if (name->find('/') != std::string::npos || name->find("..") != std::string::npos) return std::nullopt;
    return assetsFolder(boardID) / *name;
}

}  // namespace quarn
