#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quarn {

// Completes `overlay` (from a file) with `base` (from the default value):
// objects are merged key by key, recursively; anything else is taken whole
// from `overlay`, arrays included.
Json mergeJSONObject(const Json& base, const Json& overlay);

// The JSON text of a file store: compact, sorted keys, dates as ISO 8601.
// Throws JsonError when the value cannot be encoded.
template <typename T>
std::string encodeForFileStore(const T& value) {
    return json::write(encodeJson(value, DateStyle::iso8601));
}

namespace detail {

struct LoadOutcome {
    // The file existed, was read, could not be decoded and was set aside.
    bool recoveredFromCorruption = false;
    // The file exists but could not be read; it was left as it is.
    bool unreadable = false;
};

// Removes what killed saves left beside the file, then reads and decodes the
// file at `path` for a store whose default value is encoded as
// `encodedDefault` (empty when that failed); `decode` turns JSON into the
// record (throwing JsonError or nlohmann's errors when it cannot). A file that
// cannot be read is reported to the diagnostics log.
LoadOutcome loadJSONFile(const std::filesystem::path& path, const std::string& encodedDefault,
                         const std::function<void(const Json&)>& decode);

// Whether nothing is at `path` any more, so that a file that could not be read
// has gone and may be written anew.
bool isGone(const std::filesystem::path& path);

// The reason a save of `path` was refused because the file could not be read;
// also written to the diagnostics log.
std::string refuseSave(const std::filesystem::path& path);

// Creates the parent folder and writes `bytes` atomically. Gives the reason
// when that fails (also written to the diagnostics log).
std::optional<std::string> writeJSONFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace detail

// One value of a JSON-codable record, kept in one JSON file or, without an
// address, in memory only. Safe to use from several threads.
template <typename T>
class JSONFileStore {
public:
    // Loads the file; never fails. A missing file gives the default; a damaged
    // one is set aside as "<name>.corrupt-<seconds>" and gives the default,
    // with recoveredFromCorruption() true. A file that exists but cannot be
    // read also gives the default, and is kept as it is: saves never replace
    // it (see save). Never writes; removes temporary files that killed saves
    // left beside the file.
    JSONFileStore(std::optional<std::filesystem::path> url, T defaultValue)
        : url_(std::move(url)), cached_(std::move(defaultValue)) {
        if (!url_) return;
        std::string encodedDefault;
        try {
            encodedDefault = encodeForFileStore(cached_);
        } catch (const std::exception&) {
        }
        const auto outcome = detail::loadJSONFile(*url_, encodedDefault, [this](const Json& j) {
            cached_ = decodeJson<T>(j, DateStyle::iso8601);
        });
        recoveredFromCorruption_ = outcome.recoveredFromCorruption;
        keepsUnreadFile_ = outcome.unreadable;
    }

    JSONFileStore(const JSONFileStore&) = delete;
    JSONFileStore& operator=(const JSONFileStore&) = delete;

    const std::optional<std::filesystem::path>& url() const { return url_; }
    bool recoveredFromCorruption() const { return recoveredFromCorruption_; }
    // The file could not be read when the store opened it, and is still there:
    // the store serves the default value and leaves the file alone.
    bool keepsUnreadFile() const { return keepsUnreadFile_; }

    // A copy of the current value; the only way to read it.
    T cached() const {
        std::lock_guard lock(lock_);
        return cached_;
    }

    // Replaces the value in memory and, with a file, writes it. Gives the
    // reason when the file was not written (also written to the diagnostics
    // log); the file then keeps its previous content and the new value is
    // served for the rest of the run. A file that could not be read when the
    // store opened it is never replaced while it exists: its content was
    // never loaded, so writing would put the defaults over it. The next
    // start reads it again.
    std::optional<std::string> save(T newValue) {
        // Saves run one at a time from assignment to the end of the write, so
        // the file always ends up holding the value that was assigned last.
        // Readers only take `lock_` and never wait for the disk.
        std::lock_guard saving(saveLock_);
        {
            std::lock_guard lock(lock_);
            cached_ = newValue;
        }
        return writeLocked(newValue);
    }

    // The two halves of save, for an owner that writes from a queue of its
    // own: replaceCached on the caller's thread, then writeFile of the newest
    // value on the queue. The owner keeps the writes in order.
    void replaceCached(T newValue) {
        std::lock_guard lock(lock_);
        cached_ = std::move(newValue);
    }
    std::optional<std::string> writeFile(const T& value) {
        std::lock_guard saving(saveLock_);
        return writeLocked(value);
    }

private:
    std::optional<std::string> writeLocked(const T& newValue) {
        if (!url_) return std::nullopt;
        if (keepsUnreadFile_) {
            if (!detail::isGone(*url_)) return detail::refuseSave(*url_);
            keepsUnreadFile_ = false;
        }
        std::string bytes;
        try {
            bytes = encodeForFileStore(newValue);
        } catch (const std::exception& e) {
            return std::string("could not encode the value: ") + e.what();
        }
        return detail::writeJSONFile(*url_, bytes);
    }

    const std::optional<std::filesystem::path> url_;
    mutable std::mutex lock_;  // guards cached_
    std::mutex saveLock_;      // serialises saves
    T cached_;
    bool recoveredFromCorruption_ = false;
    std::atomic<bool> keepsUnreadFile_ = false;  // cleared only under saveLock_
};

}  // namespace quarn
