#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"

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

// Reads and decodes the file at `path` for a store whose default value is
// encoded as `encodedDefault` (empty when that failed); `decode` turns JSON
// into the record (throwing JsonError or nlohmann's errors when it cannot).
// Returns true when the file existed, was read, could not be decoded and was
// set aside.
bool loadJSONFile(const std::filesystem::path& path, const std::string& encodedDefault,
                  const std::function<void(const Json&)>& decode);

// Creates the parent folder and writes `bytes` atomically; errors are dropped.
void writeJSONFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace detail

// One value of a JSON-codable record, kept in one JSON file or, without an
// address, in memory only. Safe to use from several threads.
template <typename T>
class JSONFileStore {
public:
    // Loads the file; never fails. A missing or unreadable file gives the
    // default; a damaged one is set aside as "<name>.corrupt-<seconds>" and
    // gives the default, with recoveredFromCorruption() true. Never writes.
    JSONFileStore(std::optional<std::filesystem::path> url, T defaultValue)
        : url_(std::move(url)), cached_(std::move(defaultValue)) {
        if (!url_) return;
        std::string encodedDefault;
        try {
            encodedDefault = encodeForFileStore(cached_);
        } catch (const std::exception&) {
        }
        recoveredFromCorruption_ = detail::loadJSONFile(*url_, encodedDefault, [this](const Json& j) {
            cached_ = decodeJson<T>(j, DateStyle::iso8601);
        });
    }

    JSONFileStore(const JSONFileStore&) = delete;
    JSONFileStore& operator=(const JSONFileStore&) = delete;

    const std::optional<std::filesystem::path>& url() const { return url_; }
    bool recoveredFromCorruption() const { return recoveredFromCorruption_; }

    // A copy of the current value; the only way to read it.
    T cached() const {
        std::lock_guard lock(lock_);
        return cached_;
    }

    // Replaces the value in memory and, with a file, writes it. Failures are
    // not reported: the file keeps its previous content and the new value is
    // served for the rest of the run.
    void save(T newValue) {
        // Saves run one at a time from assignment to the end of the write, so
        // the file always ends up holding the value that was assigned last.
        // Readers only take `lock_` and never wait for the disk.
        std::lock_guard saving(saveLock_);
        {
            std::lock_guard lock(lock_);
            cached_ = newValue;
        }
        if (!url_) return;
        std::string bytes;
        try {
            bytes = encodeForFileStore(newValue);
        } catch (const std::exception&) {
            return;
        }
        detail::writeJSONFile(*url_, bytes);
    }

private:
    const std::optional<std::filesystem::path> url_;
    mutable std::mutex lock_;  // guards cached_
    std::mutex saveLock_;      // serialises saves
    T cached_;
    bool recoveredFromCorruption_ = false;
};

}  // namespace quarn
