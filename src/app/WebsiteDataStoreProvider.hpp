#pragma once

#include "app/WebsiteDataStore.hpp"
#include "base/Uuid.hpp"

#include <memory>

namespace quarn {

// Makes the web engine's website data stores of profiles. Main thread only.
class WebsiteDataStoreProvider {
public:
    virtual ~WebsiteDataStoreProvider() = default;

    // The on-disk store of a profile: the same identifier always gives the same
    // data, across runs, and the same object while it is in use.
    virtual std::shared_ptr<WebsiteDataStore> persistentStore(const Uuid& profileID) = 0;
    // A new store kept in memory only, shared with nobody.
    virtual std::shared_ptr<WebsiteDataStore> makeNonPersistentStore() = 0;
    // Deletes a profile's on-disk store. False, with nothing removed, while the
    // store is still in use, or when removing failed.
    virtual bool removePersistentStore(const Uuid& profileID) = 0;
};

}  // namespace quarn
