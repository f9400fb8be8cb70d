#pragma once

#include "app/InMemorySecretStore.hpp"

#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace quarn::test {

// An in-memory secret store that logs every call ("read x", "write x",
// "delete x") and the thread it came from, and can be told to fail writes.
class RecordingSecretStore final : public SecretStore {
public:
    std::optional<std::string> read(const std::string& name) const override {
        note("read " + name);
        return values_.read(name);
    }
    bool write(const std::optional<std::string>& value, const std::string& name) override {
        note(((value && !value->empty()) ? "write " : "delete ") + name);
        if (failWrites) return false;
        return values_.write(value, name);
    }

    // Sets an item without logging it.
    void put(const std::string& name, const std::optional<std::string>& value) { values_.write(value, name); }
    std::optional<std::string> peek(const std::string& name) const { return values_.read(name); }

    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    void clearLog() {
        std::lock_guard lock(mutex_);
        log_.clear();
        mainThreadCalls_ = 0;
    }
    // Calls made on the thread that created the store.
    size_t mainThreadCalls() const {
        std::lock_guard lock(mutex_);
        return mainThreadCalls_;
    }

    bool failWrites = false;

private:
    void note(std::string entry) const {
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(entry));
        if (std::this_thread::get_id() == owner_) ++mainThreadCalls_;
    }

    InMemorySecretStore values_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> log_;
    mutable size_t mainThreadCalls_ = 0;
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace quarn::test
