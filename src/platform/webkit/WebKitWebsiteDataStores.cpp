/*
 * Hands out website data stores, at most one live persistent store per profile, plus ephemeral
 * ones that are not tracked. live_ holds weak references, so a store lasts as long as its users
 * keep it, and a profile's directories are deleted only when no such store is left.
 */
#include "platform/webkit/WebKitWebsiteDataStores.hpp"

#include <system_error>

namespace quarn {

WebKitWebsiteDataStores::WebKitWebsiteDataStores(std::filesystem::path storageRoot) : root_(std::move(storageRoot)) {}

std::filesystem::path WebKitWebsiteDataStores::dataDirectory(const Uuid& profileID) const {
    return root_ / "WebsiteData" / profileID.toString();
}

std::filesystem::path WebKitWebsiteDataStores::cacheDirectory(const Uuid& profileID) const {
    return root_ / "Caches" / profileID.toString();
}

std::shared_ptr<WebsiteDataStore> WebKitWebsiteDataStores::persistentStore(const Uuid& profileID) {
    // A profile seen for the first time gets an empty slot here, which fails to lock just like one
    // whose store has gone.
    auto& slot = live_[profileID.toString()];
    if (auto store = slot.lock()) return store;
    const std::string data = dataDirectory(profileID).string();
    const std::string cache = cacheDirectory(profileID).string();
    auto store = std::make_shared<WebKitWebsiteDataStore>(
        GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str())));
    slot = store;
    // Runs once per new session, not when a live store is reused. The slot is already filled, so
    // asking for the same profile from inside the callback returns this store.
    if (sessionCreated) sessionCreated(store->networkSession(), true);
    return store;
}

std::shared_ptr<WebsiteDataStore> WebKitWebsiteDataStores::makeNonPersistentStore() {
    auto store = std::make_shared<WebKitWebsiteDataStore>(
        GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral()));
    if (sessionCreated) sessionCreated(store->networkSession(), false);
    return store;
}

bool WebKitWebsiteDataStores::removePersistentStore(const Uuid& profileID) {
    auto found = live_.find(profileID.toString());
    if (found != live_.end()) {
        if (!found->second.expired()) return false;
        live_.erase(found);
    }
    // The error codes keep remove_all from throwing, and the cache is tried even if the data
    // directory failed. A missing directory is no error.
    std::error_code dataError, cacheError;
    std::filesystem::remove_all(dataDirectory(profileID), dataError);
    std::filesystem::remove_all(cacheDirectory(profileID), cacheError);
    return !dataError && !cacheError;
}

}  // namespace quarn
