#pragma once

#include "app/WebsiteDataStoreProvider.hpp"
#include "platform/webkit/WebKitWebsiteDataStore.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace quarn {

// WebKit network sessions of profiles. A profile's data lives under the
// storage root, in "WebsiteData/<profile UUID>" and "Caches/<profile UUID>",
// so everything the program writes stays under that root.
class WebKitWebsiteDataStores : public WebsiteDataStoreProvider {
public:
    explicit WebKitWebsiteDataStores(std::filesystem::path storageRoot);

    // Told of every network session made, persistent or not (the application
    // hands their downloads to its download manager).
    std::function<void(WebKitNetworkSession*, bool isPersistent)> sessionCreated;

    std::shared_ptr<WebsiteDataStore> persistentStore(const Uuid& profileID) override;
    std::shared_ptr<WebsiteDataStore> makeNonPersistentStore() override;
    bool removePersistentStore(const Uuid& profileID) override;

    std::filesystem::path dataDirectory(const Uuid& profileID) const;
    std::filesystem::path cacheDirectory(const Uuid& profileID) const;

private:
    std::filesystem::path root_;
    // Two sessions over the same folders would fight over them: one per profile at a time.
    std::map<std::string, std::weak_ptr<WebKitWebsiteDataStore>> live_;
};

}  // namespace quarn
