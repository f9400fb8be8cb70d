#pragma once

#include "app/AppSettings.hpp"
#include "app/JSONFileStore.hpp"

#include <filesystem>
#include <optional>

namespace quarn {

// Owns the file store of settings.json. Opening brings a file of an older
// schema up to date and writes it back once; a current file is left as read.
class SettingsStore {
public:
    // Never fails: a missing file gives the defaults (nothing written), a
    // damaged one is set aside and gives the defaults (see store().recoveredFromCorruption()).
    explicit SettingsStore(std::optional<std::filesystem::path> url);

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    JSONFileStore<AppSettings>& store() { return store_; }
    const JSONFileStore<AppSettings>& store() const { return store_; }

private:
    JSONFileStore<AppSettings> store_;
};

}  // namespace quarn
