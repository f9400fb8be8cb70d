#pragma once

#include "app/JSONFileStore.hpp"
#include "flow/FlowTrail.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quarn {

// The holder of one profile's Flow trail: flow.json in the profile's folder,
// or memory only for a private context.
//
// Every change follows one pattern (change): copy the trail under the store's
// lock, apply one operation outside it, and save the copy back when it
// differs. Saving replaces the value in memory at once; the file is written
// from a thread of the store (a synced write can take longer than a frame),
// only the newest value when several are waiting. Destruction writes what is
// still waiting.
class FlowStore {
public:
    // Reads the file; a damaged one is set aside and gives the empty trail.
    explicit FlowStore(std::optional<std::filesystem::path> file);
    ~FlowStore();

    FlowStore(const FlowStore&) = delete;
    FlowStore& operator=(const FlowStore&) = delete;

    JSONFileStore<FlowTrail> store;

    // A copy of the current trail.
    FlowTrail trail() const { return store.cached(); }
    // Applies `operation` to a copy of the trail and saves it when it changed;
    // whether it did.
    bool change(const std::function<void(FlowTrail&)>& operation);
    // Replaces the trail and queues the write of the file.
    void save(FlowTrail trail);
    // Returns once every value saved so far is on disk (or failed to get there).
    void waitUntilWritten();

private:
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

}  // namespace quarn
