#include "canvas/CanvasSyncBridge.hpp"

#include "app/SQLiteDates.hpp"
#include "canvas/CanvasStore.hpp"
#include "sync/SlicedWork.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace quarn {

// MARK: - Records

CanvasSyncBridge::BoardHeader CanvasSyncBridge::BoardHeader::of(const CanvasBoard& board) {
    return {board.id, board.name, board.connections, board.groups, board.createdAt, board.modifiedAt};
}

CanvasSyncBridge::BoardHeader CanvasSyncBridge::BoardHeader::fromJson(const Json& j) {
    json::expectObject(j);
    BoardHeader h;
    h.connections = json::required<std::vector<CanvasConnection>>(j, "connections");
    h.createdAt = json::required<Date>(j, "createdAt");
    h.groups = json::required<std::vector<CanvasGroup>>(j, "groups");
    h.id = json::required<Uuid>(j, "id");
    h.modifiedAt = json::required<Date>(j, "modifiedAt");
    h.name = json::required<std::string>(j, "name");
    return h;
}

Json CanvasSyncBridge::BoardHeader::toJson() const {
    Json j = Json::object();
    json::put(j, "connections", connections);
    json::put(j, "createdAt", createdAt);
    json::put(j, "groups", groups);
    json::put(j, "id", id);
    json::put(j, "modifiedAt", modifiedAt);
    json::put(j, "name", name);
    return j;
}

CanvasSyncBridge::CardRecord CanvasSyncBridge::CardRecord::fromJson(const Json& j) {
    json::expectObject(j);
    CardRecord r;
    r.board = json::required<Uuid>(j, "board");
    r.card = json::required<CanvasCard>(j, "card");
    return r;
}

Json CanvasSyncBridge::CardRecord::toJson() const {
    Json j = Json::object();
    json::put(j, "board", board);
    json::put(j, "card", card);
    return j;
}

std::string CanvasSyncBridge::headerKey(const Uuid& boardID) { return "b:" + boardID.toString(); }

std::string CanvasSyncBridge::cardKey(const Uuid& boardID, const Uuid& cardID) {
    return "c:" + boardID.toString() + ":" + cardID.toString();
}

// MARK: - What was last agreed on

// A record's fingerprint as this device and the mirror last agreed on it: for a
// card the hash of its payload; for a header the hashes of its name, connections
// and groups, the parts the pull merges one by one. `deletedHere` marks a synced
// board the user deleted on this device: its records are withdrawn and no pull
// brings it back.
struct CanvasSyncBridge::Known {
    std::array<uint64_t, 3> print{};
    bool deletedHere = false;

    bool operator==(const Known&) const = default;

    using Map = std::unordered_map<std::string, Known>;

    // One line per key: "<key>\t<hex>[\t<hex>\t<hex>]" or "<key>\t-".
    static std::optional<Map> read(SyncDatabase& mirror) {
        auto value = mirror.tryMetaValue(kKnownKey);
        if (!value) return std::nullopt;
        Map map;
        if (!*value) return map;
        std::string_view rest = **value;
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            parseLine(rest.substr(0, end), map);
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        return map;
    }

    static std::string write(const Map& map) {
        std::vector<std::string> lines;
        lines.reserve(map.size());
        for (const auto& [key, known] : map) {
            std::string line = key + '\t';
            if (known.deletedHere) {
                line += '-';
            } else {
                const size_t parts = key.starts_with("b:") ? 3 : 1;
                for (size_t i = 0; i < parts; ++i) {
                    if (i) line += '\t';
                    char buffer[17];
                    auto [end, ec] = std::to_chars(buffer, buffer + 16, known.print[i], 16);
                    line.append(buffer, end);
                }
            }
            lines.push_back(std::move(line));
        }
        // Sorted, so that an unchanged map gives the same text and writes nothing.
        std::sort(lines.begin(), lines.end());
        std::string text;
        for (const auto& line : lines) {
            if (!text.empty()) text += '\n';
            text += line;
        }
        return text;
    }

private:
    static void parseLine(std::string_view line, Map& map) {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) return;
        std::string key(line.substr(0, tab));
        std::string_view rest = line.substr(tab + 1);
        Known known;
        if (rest == "-") {
            known.deletedHere = true;
        } else {
            for (size_t i = 0; i < 3 && !rest.empty(); ++i) {
                const size_t next = rest.find('\t');
                const auto piece = rest.substr(0, next);
                auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), known.print[i], 16);
                if (ec != std::errc() || end != piece.data() + piece.size()) return;
                rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
            }
        }
        map[std::move(key)] = known;
    }
};

namespace {

using BoardHeader = CanvasSyncBridge::BoardHeader;
using CardRecord = CanvasSyncBridge::CardRecord;
using Print = std::array<uint64_t, 3>;

uint64_t fnv1a(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

template <typename T>
uint64_t printOf(const T& value) {
    try {
        return fnv1a(SyncPayloadEncoder::write(encodeJson(value, DateStyle::millisecondsSince1970)));
    } catch (const JsonError&) {
        return 0;
    }
}

Print headerPrint(const std::string& name, const std::vector<CanvasConnection>& connections,
                  const std::vector<CanvasGroup>& groups) {
    return {fnv1a(name), printOf(connections), printOf(groups)};
}

Print headerPrint(const BoardHeader& header) { return headerPrint(header.name, header.connections, header.groups); }

Print cardPrint(std::string_view payload) { return {fnv1a(payload), 0, 0}; }

// The card's payload as the push writes it: no asset, it stays in the local folder.
std::optional<std::string> cardPayload(const Uuid& boardID, CanvasCard card) {
    card.asset.reset();
    auto payload = syncPayloadEncoder.encode(CardRecord{boardID, std::move(card)});
    if (!payload) return std::nullopt;
    return std::move(*payload);
}

// The pieces of a key between ":", empty ones dropped.
std::vector<std::string_view> keyPieces(std::string_view key) {
    std::vector<std::string_view> pieces;
    while (!key.empty()) {
        const size_t colon = key.find(':');
        const auto piece = key.substr(0, colon);
        if (!piece.empty()) pieces.push_back(piece);
        if (colon == std::string_view::npos) break;
        key.remove_prefix(colon + 1);
    }
    return pieces;
}

// The board id of a header or card key (its second piece); none when absent or no UUID.
std::optional<Uuid> boardOfKey(std::string_view key) {
    const auto pieces = keyPieces(key);
    if (pieces.size() < 2) return std::nullopt;
    return Uuid::parse(pieces[1]);
}

std::optional<Uuid> cardOfKey(std::string_view key) {
    const auto pieces = keyPieces(key);
    if (pieces.size() < 3) return std::nullopt;
    return Uuid::parse(pieces[2]);
}

bool hasCard(const CanvasBoard& board, const Uuid& cardID) { return board.findCard(cardID) != nullptr; }

}  // namespace

CanvasSyncBridge::CanvasSyncBridge(std::shared_ptr<CanvasStore> store, SyncDatabase& mirror, Clock clock)
    : store_(std::move(store)), mirror_(mirror), clock_(std::move(clock)) {}

Date CanvasSyncBridge::now() const { return clock_ ? clock_() : std::chrono::system_clock::now(); }

namespace {

// Keeps the agreed fingerprints only of boards that are synced here, and the
// marks of boards deleted here; a board that went away without a mark was never
// agreed on, and one no longer synced has nothing left to merge.
template <typename Map>
void prune(Map& known, CanvasStore& store) {
    std::unordered_map<Uuid, bool> synced;  // board id -> in the store and synced
    for (auto it = known.begin(); it != known.end();) {
        if (it->second.deletedHere) {
            ++it;
            continue;
        }
        const auto boardID = boardOfKey(it->first);
        bool keep = false;
        if (boardID) {
            auto found = synced.find(*boardID);
            if (found == synced.end()) {
                const auto board = store.board(*boardID);
                found = synced.emplace(*boardID, board && board->isSynced).first;
            }
            keep = found->second;
        }
        it = keep ? std::next(it) : known.erase(it);
    }
}

// The collection's live rows, newest change first, read a page at a time so that
// no single step holds the main thread for long.
class LiveRows {
public:
    static constexpr int64_t kPageSize = 500;

    // Reads the next page; false when the read failed.
    bool readPage(SyncDatabase& mirror) {
        auto page = mirror.tryFetchRecords(
            "SELECT * FROM records WHERE collection = ? AND deleted = 0 AND key > ? ORDER BY key LIMIT ?",
            {CanvasSyncBridge::kCollection, after_, kPageSize});
        if (!page) return false;
        if (static_cast<int64_t>(page->size()) < kPageSize) complete_ = true;
        if (!page->empty()) after_ = page->back().key;
        for (auto& row : *page) rows_.push_back(std::move(row));
        if (complete_)
            std::stable_sort(rows_.begin(), rows_.end(),
                             [](const SyncRecord& a, const SyncRecord& b) { return a.modifiedAt > b.modifiedAt; });
        return true;
    }
    bool complete() const { return complete_; }
    std::vector<SyncRecord>& rows() { return rows_; }

private:
    std::string after_;
    bool complete_ = false;
    std::vector<SyncRecord> rows_;
};

}  // namespace

// MARK: - Pull

// The pull's steps: the reads, one record at a time, one board merged at a time,
// the boards whose header was withdrawn, then the agreed fingerprints.
class CanvasSyncBridge::PullJob {
public:
    explicit PullJob(CanvasSyncBridge& bridge) : bridge_(bridge) {}

    bool step() {
        switch (phase_) {
            // Every read comes before any change: a read that fails changes nothing.
            case Phase::readLive:
                if (!reader_.readPage(bridge_.mirror_)) return false;
                if (reader_.complete()) {
                    rows_ = std::move(reader_.rows());
                    phase_ = Phase::readTombstones;
                }
                return true;
            case Phase::readTombstones: {
                auto tombstones = bridge_.mirror_.tryFetchRecords(
                    "SELECT * FROM records WHERE collection = ? AND deleted = 1 AND substr(key, 1, 2) = 'b:'",
                    {kCollection});
                if (!tombstones) return false;
                for (const auto& row : *tombstones)
                    if (auto id = boardOfKey(row.key)) withdrawn_.insert(*id);
                phase_ = Phase::readKnown;
                return true;
            }
            case Phase::readKnown: {
                auto known = Known::read(bridge_.mirror_);
                if (!known) return false;
                known_ = std::move(*known);
                next_ = known_;
                phase_ = Phase::decode;
                return true;
            }
            case Phase::decode:
                if (index_ < rows_.size()) {
                    decode(rows_[index_++]);
                    return true;
                }
                rows_.clear();
                index_ = 0;
                phase_ = Phase::merge;
                return true;
            case Phase::merge:
                if (index_ < headers_.size()) {
                    merge(headers_[index_++]);
                    return true;
                }
                phase_ = Phase::withdraw;
                return true;
            case Phase::withdraw:
                withdrawSynchronisation();
                phase_ = Phase::finish;
                return true;
            case Phase::finish:
                prune(next_, *bridge_.store_);
                if (next_ != known_) bridge_.mirror_.setMetaValue(kKnownKey, Known::write(next_));
                return false;
        }
        return false;
    }

private:
    // One card record of a board, in the order of the rows. A record still as
    // last agreed is not decoded: whatever happened here, the card stays as it is
    // here, so its ids (from its key) and its payload are enough.
    struct Arrived {
        Uuid cardID;
        Print print;
        std::optional<CanvasCard> card;  // none: unchanged since agreed
        std::string json;
    };

    void decode(SyncRecord& row) {
        liveKeys_.insert(row.key);
        const Print print = cardPrint(row.json);
        if (row.key.starts_with("c:")) {
            const Known* base = known(row.key);
            const auto boardID = boardOfKey(row.key);
            const auto cardID = cardOfKey(row.key);
            if (base && base->print == print && boardID && cardID) {
                add(*boardID, {*cardID, print, std::nullopt, std::move(row.json)});
                return;
            }
        }
        Json j;
        try {
            j = json::parse(row.json);
        } catch (const JsonError&) {
            return;
        }
        if (!j.is_object()) return;
        // Both kinds are tried, as every key of either is required; looking for
        // the keys first spares a failed decode per row.
        if (j.contains("board") && j.contains("card")) {
            try {
                auto record = decodeJson<CardRecord>(j, DateStyle::millisecondsSince1970);
                const Uuid cardID = record.card.id;
                add(record.board, {cardID, print, std::move(record.card), {}});
            } catch (const JsonError&) {
            }
        }
        if (j.contains("id") && j.contains("name")) {
            try {
                headers_.push_back(decodeJson<BoardHeader>(j, DateStyle::millisecondsSince1970));
            } catch (const JsonError&) {
            }
        }
    }

    void add(const Uuid& boardID, Arrived arrived) {
        // Card ids are unique on a board: the newest row of an id wins.
        auto& ids = cardIDs_[boardID];
        if (!ids.insert(arrived.cardID).second) return;
        cards_[boardID].push_back(std::move(arrived));
    }

    const Known* known(const std::string& key) const {
        auto it = known_.find(key);
        return it == known_.end() ? nullptr : &it->second;
    }

    void merge(const BoardHeader& header) {
        announced_.insert(header.id);
        const auto hk = headerKey(header.id);
        const Known* headerBase = known(hk);
        if (headerBase && headerBase->deletedHere) return;  // deleted here: never rebuilt
        const auto local = bridge_.store_->board(header.id);
        if (local && !local->isSynced) return;
        if (!local && headerBase) {
            // Deleted here since the last push: the next push withdraws it.
            next_[hk] = Known{{}, true};
            return;
        }

        const auto it = cards_.find(header.id);
        static const std::vector<Arrived> none;
        const auto& arrived = it == cards_.end() ? none : it->second;

        CanvasBoard board;
        bool keptLocal = false;
        if (!local) {
            board.version = 1;
            board.id = header.id;
            board.name = header.name;
            board.createdAt = header.createdAt;
            for (const auto& a : arrived) {
                auto card = a.card;
                if (!card) {
                    auto record = syncPayloadDecoder.decode<CardRecord>(a.json);
                    if (!record) continue;
                    card = std::move(record->card);
                }
                card->asset.reset();
                board.cards.push_back(std::move(*card));
                next_[cardKey(header.id, a.cardID)] = Known{a.print};
            }
            board.connections = header.connections;
            board.groups = header.groups;
            next_[hk] = Known{headerPrint(header)};
        } else {
            board = *local;
            // The header's parts: a part changed here since it was agreed keeps its
            // local state (and its agreed print, so the next push sends it).
            const Print remote = headerPrint(header);
            const Print here = headerPrint(local->name, local->connections, local->groups);
            Print agreed = headerBase ? headerBase->print : remote;
            for (size_t i = 0; i < 3; ++i) {
                const bool changedHere = headerBase && here[i] != headerBase->print[i];
                if (changedHere) {
                    keptLocal = true;
                    continue;
                }
                agreed[i] = remote[i];
                if (i == 0) board.name = header.name;
                if (i == 1) board.connections = header.connections;
                if (i == 2) board.groups = header.groups;
            }
            next_[hk] = Known{agreed};
            board.cards = mergeCards(*local, arrived, keptLocal);
        }
        board.isSynced = true;
        board.modifiedAt = keptLocal ? std::max(header.modifiedAt, local->modifiedAt) : header.modifiedAt;
        CanvasCard::sortInCreationOrder(board.cards);
        if (!local || board != *local) bridge_.store_->save(board);
    }

    // The cards of the records merged with the local ones: what changed here since
    // it was last agreed (added, changed, removed) keeps its local state.
    std::vector<CanvasCard> mergeCards(const CanvasBoard& local, const std::vector<Arrived>& arrived, bool& keptLocal) {
        std::unordered_map<Uuid, const CanvasCard*> localCards;
        localCards.reserve(local.cards.size());
        for (const auto& card : local.cards) localCards.emplace(card.id, &card);
        const auto changedHere = [&](const CanvasCard& card, const Known& base) {
            const auto payload = cardPayload(local.id, card);
            return !payload || cardPrint(*payload) != base.print;
        };

        std::vector<CanvasCard> cards;
        cards.reserve(local.cards.size() + arrived.size());
        std::unordered_set<Uuid> seen;
        for (const auto& a : arrived) {
            seen.insert(a.cardID);
            const auto found = localCards.find(a.cardID);
            const CanvasCard* here = found == localCards.end() ? nullptr : found->second;
            if (!a.card) {
                // Unchanged elsewhere: as it is here, removed here included.
                if (here) cards.push_back(*here);
                else keptLocal = true;
                continue;
            }
            const auto key = cardKey(local.id, a.cardID);
            const Known* base = known(key);
            // Changed here since agreed, and unchanged elsewhere or still here: the
            // local state stays. A card removed here that changed elsewhere comes
            // back, so that no edit is dropped.
            if (base && here && changedHere(*here, *base)) {
                keptLocal = true;
                cards.push_back(*here);
                continue;
            }
            auto card = *a.card;
            card.asset = here ? here->asset : std::nullopt;
            cards.push_back(std::move(card));
            next_[key] = Known{a.print};
        }
        for (const auto& card : local.cards) {
            if (seen.contains(card.id)) continue;
            const auto key = cardKey(local.id, card.id);
            const Known* base = known(key);
            // Without a record: added here and not pushed yet (kept), or withdrawn
            // elsewhere (gone, unless it changed here since).
            if (!base || changedHere(card, *base)) {
                keptLocal = true;
                cards.push_back(card);
            } else {
                next_.erase(key);
            }
        }
        return cards;
    }

    // Boards whose header was withdrawn: a tombstone here, or a header agreed on
    // that has no live row any more (the engine removes rows deleted elsewhere).
    void withdrawSynchronisation() {
        for (const auto& [key, known] : known_) {
            if (known.deletedHere || !key.starts_with("b:") || liveKeys_.contains(key)) continue;
            if (auto id = boardOfKey(key)) withdrawn_.insert(*id);
        }
        for (const auto& id : withdrawn_) {
            if (announced_.contains(id)) continue;
            auto board = bridge_.store_->board(id);
            if (!board || !board->isSynced) continue;
            board->isSynced = false;
            bridge_.store_->save(*board);
        }
    }

    enum class Phase { readLive, readTombstones, readKnown, decode, merge, withdraw, finish };
    CanvasSyncBridge& bridge_;
    Phase phase_ = Phase::readLive;
    LiveRows reader_;
    std::vector<SyncRecord> rows_;
    std::unordered_set<std::string> liveKeys_;
    std::vector<BoardHeader> headers_;
    std::unordered_map<Uuid, std::vector<Arrived>> cards_;
    std::unordered_map<Uuid, std::unordered_set<Uuid>> cardIDs_;
    Known::Map known_, next_;
    std::unordered_set<Uuid> announced_, withdrawn_;
    size_t index_ = 0;
};

// MARK: - Push

// The push's steps: the reads, each synced board's header and then its cards one
// at a time, the live rows no board wrote one at a time, the agreed fingerprints,
// and a pull when a record changed elsewhere has not been pulled yet.
class CanvasSyncBridge::PushJob {
public:
    explicit PushJob(CanvasSyncBridge& bridge) : bridge_(bridge) {}

    bool step() {
        switch (phase_) {
            // The live rows are read once, up front; a push that cannot read them
            // writes nothing rather than taking them for absent.
            case Phase::readLive:
                if (!reader_.readPage(bridge_.mirror_)) return false;
                if (reader_.complete()) {
                    rows_ = std::move(reader_.rows());
                    phase_ = Phase::readKnown;
                }
                return true;
            case Phase::readKnown: {
                auto known = Known::read(bridge_.mirror_);
                if (!known) return false;
                known_ = std::move(*known);
                next_ = known_;
                live_.reserve(rows_.size());
                for (const auto& row : rows_) live_.emplace(row.key, &row);
                phase_ = Phase::readBoards;
                return true;
            }
            case Phase::readBoards:
                boards_ = bridge_.store_->allBoards();
                phase_ = Phase::boards;
                return true;
            case Phase::boards:
                if (board_ >= boards_.size()) {
                    index_ = 0;
                    phase_ = Phase::withdraw;
                    return true;
                }
                if (!boards_[board_].isSynced) {
                    ++board_;
                    return true;
                }
                if (!headerDone_) {
                    headerDone_ = true;
                    if (!writeHeader(boards_[board_])) {
                        skipped_.insert(boards_[board_].id);
                        nextBoard();
                    }
                    return true;
                }
                if (card_ < boards_[board_].cards.size()) {
                    writeCard(boards_[board_], boards_[board_].cards[card_++]);
                    return true;
                }
                nextBoard();
                return true;
            case Phase::withdraw:
                if (index_ < rows_.size()) {
                    withdraw(rows_[index_++]);
                    return true;
                }
                phase_ = Phase::finish;
                return true;
            case Phase::finish:
                prune(next_, *bridge_.store_);
                if (next_ != known_) bridge_.mirror_.setMetaValue(kKnownKey, Known::write(next_));
                std::erase_if(bridge_.written_, [this](const auto& entry) { return !written_.contains(entry.first); });
                if (!needsPull_) return false;
                pull_ = std::make_unique<PullJob>(bridge_);
                phase_ = Phase::pull;
                return true;
            case Phase::pull:
                return pull_->step();
        }
        return false;
    }

private:
    void nextBoard() {
        ++board_;
        card_ = 0;
        headerDone_ = false;
    }

    const Known* known(const std::string& key) const {
        auto it = known_.find(key);
        return it == known_.end() || it->second.deletedHere ? nullptr : &it->second;
    }

    const SyncRecord* row(const std::string& key) const {
        auto it = live_.find(key);
        return it == live_.end() ? nullptr : it->second;
    }

    // False when the header was withdrawn elsewhere and not pulled yet: the pull
    // that follows ends the board's synchronisation, so nothing of it is written.
    bool writeHeader(const CanvasBoard& board) {
        const auto header = BoardHeader::of(board);
        const auto key = headerKey(board.id);
        written_.insert(key);
        const Print here = headerPrint(header);
        const Known* base = known(key);
        const SyncRecord* stored = row(key);
        if (base && !stored) {
            needsPull_ = true;
            return false;
        }
        const auto payload = syncPayloadEncoder.encode(header);
        if (stored && payload && stored->json == *payload) {
            next_[key] = Known{here};
            return true;
        }
        std::optional<BoardHeader> storedHeader;
        if (stored)
            if (auto decoded = syncPayloadDecoder.decode<BoardHeader>(stored->json)) storedHeader = std::move(*decoded);
        if (storedHeader && *storedHeader == header) {
            next_[key] = Known{here};
            return true;
        }
        const bool changedElsewhere = base && storedHeader && headerPrint(*storedHeader) != base->print;
        const bool changedHere = !base || here != base->print;
        if (changedElsewhere && !changedHere) {
            needsPull_ = true;  // the pull takes the other device's change
            return true;
        }
        if (!payload) return true;
        bridge_.mirror_.upsertLocal(kCollection, key, *payload, secondsSince1970(board.modifiedAt));
        next_[key] = Known{here};
        return true;
    }

    void writeCard(const CanvasBoard& board, const CanvasCard& card) {
        const auto key = cardKey(board.id, card.id);
        written_.insert(key);
        auto copy = card;
        copy.asset.reset();
        // The print of a card as last written, without encoding it again.
        auto& cache = bridge_.written_;
        std::optional<std::string> payload;
        Print here;
        if (auto cached = cache.find(key); cached != cache.end() && cached->second.card == copy) {
            here = cached->second.print;
        } else {
            payload = cardPayload(board.id, copy);
            if (!payload) return;
            here = cardPrint(*payload);
            cache[key] = {copy, here};
        }
        const SyncRecord* stored = row(key);
        if (stored && cardPrint(stored->json) == here) {
            next_[key] = Known{here};
            return;
        }
        if (stored) {
            const auto decoded = syncPayloadDecoder.decode<CardRecord>(stored->json);
            if (decoded && decoded->board == board.id && decoded->card == copy) {
                next_[key] = Known{here};
                return;
            }
        }
        const Known* base = known(key);
        const bool changedElsewhere = base && (!stored || cardPrint(stored->json) != base->print);
        const bool changedHere = !base || here != base->print;
        if (changedElsewhere && !changedHere) {
            // Changed or withdrawn elsewhere and not pulled yet: the pull takes it.
            needsPull_ = true;
            return;
        }
        if (!payload) payload = cardPayload(board.id, copy);
        if (!payload) return;
        bridge_.mirror_.upsertLocal(kCollection, key, *payload, secondsSince1970(card.modifiedAt));
        next_[key] = Known{here};
    }

    void withdraw(const SyncRecord& stored) {
        const auto& key = stored.key;
        if (written_.contains(key)) return;
        const auto boardID = boardOfKey(key);
        if (!boardID || skipped_.contains(*boardID)) return;
        const auto hk = headerKey(*boardID);
        const auto board = bridge_.store_->board(*boardID);
        if (!board) {
            // Records of a board this store never held are not ours to withdraw;
            // those of a synced board deleted here are.
            if (!known_.contains(hk)) return;
            remove(key);
            next_[hk] = Known{{}, true};
            return;
        }
        if (!board->isSynced) {
            remove(key);
            return;
        }
        if (!key.starts_with("c:")) return;
        const auto cardID = cardOfKey(key);
        if (cardID && hasCard(*board, *cardID)) return;  // added since the boards were read
        const Known* base = known(key);
        if (base && cardPrint(stored.json) == base->print) {
            remove(key);  // removed here
        } else {
            // Arrived, or changed elsewhere, and not pulled yet: never withdrawn.
            needsPull_ = true;
        }
    }

    void remove(const std::string& key) {
        bridge_.mirror_.deleteLocal(kCollection, key, secondsSince1970(bridge_.now()));
        next_.erase(key);
    }

    enum class Phase { readLive, readKnown, readBoards, boards, withdraw, finish, pull };
    CanvasSyncBridge& bridge_;
    Phase phase_ = Phase::readLive;
    LiveRows reader_;
    std::vector<SyncRecord> rows_;
    std::unordered_map<std::string, const SyncRecord*> live_;
    Known::Map known_, next_;
    std::vector<CanvasBoard> boards_;
    size_t board_ = 0, card_ = 0, index_ = 0;
    bool headerDone_ = false;
    std::unordered_set<std::string> written_;
    std::unordered_set<Uuid> skipped_;
    bool needsPull_ = false;
    std::unique_ptr<PullJob> pull_;
};

namespace {

template <typename Job>
std::shared_ptr<SlicedWork> workOf(std::shared_ptr<Job> job, SyncDatabase& mirror) {
    return std::make_shared<SlicedWork>(std::vector<SQLiteDatabase*>{&mirror.db()}, [job] { return job->step(); });
}

}  // namespace

void CanvasSyncBridge::pushBoards() { workOf(std::make_shared<PushJob>(*this), mirror_)->runAll(); }

void CanvasSyncBridge::pullBoards() { workOf(std::make_shared<PullJob>(*this), mirror_)->runAll(); }

void CanvasSyncBridge::pushBoards(Scheduler& scheduler, std::function<void()> done) {
    workOf(std::make_shared<PushJob>(*this), mirror_)->runSliced(scheduler, std::move(done));
}

void CanvasSyncBridge::pullBoards(Scheduler& scheduler, std::function<void()> done) {
    workOf(std::make_shared<PullJob>(*this), mirror_)->runSliced(scheduler, std::move(done));
}

}  // namespace quarn
