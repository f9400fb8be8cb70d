#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/Scheduler.hpp"
#include "base/Uuid.hpp"
#include "canvas/CanvasBoard.hpp"
#include "sync/SyncDatabase.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quarn {

class CanvasStore;

// Carries the boards marked for synchronisation between the profile's canvas
// store and the "canvas" collection of the sync mirror: one header record per
// board ("b:" + board id) and one record per card ("c:" + board id + ":" + card
// id). pushBoards runs before the engine's run and writes what differs from the
// mirror; pullBoards runs after a run that changed the collection and rebuilds
// the boards from the records.
//
// The bridge remembers, in the mirror's meta table, a fingerprint of every record
// as this device and the mirror last agreed on it (after a push or a pull). That
// is what tells a local change from a remote one:
//   - the pull merges: a card, the name, the connections or the groups that
//     changed here since they were last agreed keep their local state, and the
//     rest takes the records' state;
//   - the push never overwrites or withdraws a record that changed elsewhere and
//     was not pulled yet (it runs a pull afterwards instead), and withdraws the
//     records of a synced board that was deleted here;
//   - the pull never rebuilds a board deleted here.
// A read of the mirror that fails changes nothing.
//
// Main thread; either at once or sliced (a few milliseconds at a time with the
// main loop running in between, `done` called at the end). The bridge must
// outlive a sliced run; two runs of one bridge never overlap.
class CanvasSyncBridge {
public:
    using Clock = std::function<Date()>;

    // A board without its cards and without its synchronisation flag.
    struct BoardHeader {
        Uuid id;
        std::string name;
        std::vector<CanvasConnection> connections;
        std::vector<CanvasGroup> groups;
        Date createdAt{};
        Date modifiedAt{};

        bool operator==(const BoardHeader&) const = default;
        static BoardHeader of(const CanvasBoard& board);
        static BoardHeader fromJson(const Json& j);
        Json toJson() const;
    };

    // One card (never with an asset) and the board it belongs to.
    struct CardRecord {
        Uuid board;
        CanvasCard card;

        bool operator==(const CardRecord&) const = default;
        static CardRecord fromJson(const Json& j);
        Json toJson() const;
    };

    static inline const std::string kCollection = "canvas";
    // The meta entry of the fingerprints last agreed on.
    static constexpr std::string_view kKnownKey = "canvas.known";

    static std::string headerKey(const Uuid& boardID);
    static std::string cardKey(const Uuid& boardID, const Uuid& cardID);

    CanvasSyncBridge(std::shared_ptr<CanvasStore> store, SyncDatabase& mirror, Clock clock = nullptr);

    CanvasStore& store() const { return *store_; }
    SyncDatabase& mirror() const { return mirror_; }

    void pushBoards();
    void pullBoards();
    void pushBoards(Scheduler& scheduler, std::function<void()> done);
    void pullBoards(Scheduler& scheduler, std::function<void()> done);

private:
    class PushJob;
    class PullJob;
    struct Known;

    Date now() const;

    std::shared_ptr<CanvasStore> store_;
    SyncDatabase& mirror_;
    Clock clock_;
    // The cards (without assets) as the push last encoded them, with the prints of
    // their payloads: an unchanged card is compared without encoding it again.
    struct WrittenCard {
        CanvasCard card;
        std::array<uint64_t, 3> print{};
    };
    std::unordered_map<std::string, WrittenCard> written_;
};

}  // namespace quarn
