/*
 * Loads the settings and migrates them when their schema is older, saving only in that case.
 */
#include "app/SettingsStore.hpp"

namespace quarn {

SettingsStore::SettingsStore(std::optional<std::filesystem::path> url) : store_(std::move(url), AppSettings{}) {
    AppSettings settings = store_.cached();
    if (settings.schemaVersion >= AppSettings::currentSchemaVersion) return;
    settings.migrate();
    store_.save(std::move(settings));
}

}  // namespace quarn
